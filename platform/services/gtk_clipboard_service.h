#pragma once

#include "platform/services/clipboard_service.h"

namespace quorlen::services {

// Gtk::Clipboard on the default display. Reading asks the owner through the
// main loop (no wait_for_text); without a display nothing is copied and
// getText() gives nullopt.
class GtkClipboardService final : public ClipboardService {
 public:
  void setText(std::string text) override;
  async::Task<std::optional<std::string>> getText() override;
};

}  // namespace quorlen::services
