#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/widget.h>

#include "platform/async/clock.h"
#include "platform/ui/theme/color.h"

namespace quorlen::ui {

// A transient message at the bottom of the window. The text is always
// shown as plain text.
class SnackBar {
 public:
  static constexpr async::Milliseconds kDefaultDuration{4000};

  std::string text;
  // nullopt: the theme's snack-bar colour.
  std::optional<Color> background;
  async::Milliseconds duration = kDefaultDuration;
  // Replaces the text when set (an icon beside the text, a custom panel).
  std::function<std::unique_ptr<Gtk::Widget>()> content;

  // Queues the message on the messenger above `context`. Returns false (and
  // logs) when there is none.
  static bool show(const Gtk::Widget& context, std::string text, std::optional<Color> background = std::nullopt,
                   async::Milliseconds duration = kDefaultDuration);
  static bool show(const Gtk::Widget& context, SnackBar bar);
};

}  // namespace quorlen::ui
