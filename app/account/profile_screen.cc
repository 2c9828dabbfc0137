#include "app/account/profile_screen.h"

#include <gtkmm/image.h>

#include "app/feed/video_feed_screen.h"
#include "platform/ui/navigation/navigator.h"

namespace quorlen::app {

ProfileScreen::ProfileScreen(AppConfig config, std::optional<std::string> userId)
    : PlaceholderScreen("ProfileScreen"), config_(std::move(config)), userId_(std::move(userId)), feedButton_("Feed") {
  auto* compass = Gtk::manage(new Gtk::Image());
  compass->set_from_icon_name("compass-symbolic", Gtk::ICON_SIZE_BUTTON);
  feedButton_.set_image(*compass);
  feedButton_.set_always_show_image(true);
  feedButton_.set_halign(Gtk::ALIGN_CENTER);
  feedButton_.set_margin_bottom(24);
  feedButton_.get_accessible()->set_name("Feed");
  feedButton_.signal_clicked().connect([this] {
    if (ui::Navigator* navigator = ui::Navigator::of(*this)) {
      navigator->replace(std::make_unique<VideoFeedScreen>(config_));
    }
  });
  pack_start(feedButton_, Gtk::PACK_SHRINK);
  feedButton_.show_all();
}

}  // namespace quorlen::app
