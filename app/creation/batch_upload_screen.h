#pragma once

#include <memory>

#include <gtkmm/widget.h>

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The batch upload page for many training videos. Not built yet: a named page.
class BatchUploadScreen : public PlaceholderScreen {
 public:
  BatchUploadScreen();
};

// The route builder shared by the publishing page and the console's video library.
std::unique_ptr<Gtk::Widget> buildBatchUploadScreen();

}  // namespace quorlen::app
