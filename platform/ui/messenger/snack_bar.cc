#include "platform/ui/messenger/snack_bar.h"

#include "platform/log/log.h"
#include "platform/ui/messenger/messenger.h"

namespace quorlen::ui {

bool SnackBar::show(const Gtk::Widget& context, std::string text, std::optional<Color> background,
                    async::Milliseconds duration) {
  SnackBar bar;
  bar.text = std::move(text);
  bar.background = background;
  bar.duration = duration;
  return show(context, std::move(bar));
}

bool SnackBar::show(const Gtk::Widget& context, SnackBar bar) {
  Messenger* messenger = Messenger::of(context);
  if (!messenger) {
    // The text may hold user data; only its absence is worth a line.
    log::warning("Snack bar dropped: no messenger above the widget");
    return false;
  }
  messenger->showSnackBar(std::move(bar));
  return true;
}

}  // namespace quorlen::ui
