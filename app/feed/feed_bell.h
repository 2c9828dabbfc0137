#pragma once

#include <cstdint>
#include <string>

#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>

#include "platform/ui/theme/color.h"

namespace quorlen::app {

// The feed's unread-notification bell: the active bell when a direct or an
// everyone notification is unread, red for direct, else green for everyone,
// else white; a small blue dot when anything is unread.
class FeedBell : public Gtk::Button {
 public:
  static constexpr const char* kPlainIcon = "preferences-system-notifications-symbolic";
  static constexpr const char* kActiveIcon = "alarm-symbolic";

  FeedBell();

  void setFlags(bool direct, bool everyone, bool any);

  std::string iconName() const;
  ui::Color color() const;
  bool dotShown() const { return dot_.get_visible(); }

 private:
  bool direct_ = false;
  bool everyone_ = false;
  Gtk::Overlay overlay_;
  Gtk::Image icon_;
  Gtk::Box dot_;
  Glib::RefPtr<Gtk::CssProvider> colour_;
};

}  // namespace quorlen::app
