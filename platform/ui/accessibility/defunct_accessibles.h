#pragma once

namespace quorlen::ui {

// An assistive technology keeps the accessibles it met and asks them again
// after their widgets are gone. GTK 3's accessibles of buttons, labels and
// some others then answer no state set at all, and a popover's asks its
// destroyed popover: the accessibility bridge logs criticals for each
// question. Installed at start (again is harmless), it makes every
// accessible of a destroyed widget answer "defunct", as GTK's plain widget
// accessible does: each accessible class is changed when its first
// accessible is made.
class DefunctAccessibles {
 public:
  static void install();
};

}  // namespace quorlen::ui
