#pragma once

namespace quorlen::ui {

// A combo box's own button takes the focus and reports its states to
// assistive technologies, but GTK 3 gives it no name: a screen reader
// hearing from it says only "toggle button". Installed at start (again is
// harmless), every such button answers with its combo box's name unless it
// was given one of its own.
class ComboBoxButtonNames {
 public:
  static void install();
};

}  // namespace quorlen::ui
