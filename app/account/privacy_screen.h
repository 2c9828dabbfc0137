#pragma once

#include <memory>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/switch.h>

#include "app/core/models/user_preferences.h"
#include "platform/async/lifetime_token.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class AppLocalizations;

// The signed-in user's three privacy preferences: anonymous in the ranking
// (the opposite of showInLeaderboard), likes shown to colleagues, and
// notifications. The switches start from the stored preferences (all on
// without any) and every change is saved as the user's profile preferences.
//
// One save is in flight at a time; changes made meanwhile move the switches
// and only the latest combination is sent once it ends. A refused save shows
// the reason on red and puts every switch back to the last combination the
// backend confirmed. Saving outlives the page: a save running or waiting when
// the page closes still completes, without a message.
class PrivacyScreen : public Gtk::Box {
 public:
  using Flags = UserPreferences::Fields;

  PrivacyScreen();
  ~PrivacyScreen() override;

  Gtk::Button& backButton() { return back_; }
  Gtk::Switch& anonymousSwitch() { return anonymous_; }
  Gtk::Switch& likesSwitch() { return likes_; }
  Gtk::Switch& notificationsSwitch() { return notifications_; }

  // The combination the switches show.
  const Flags& flags() const { return shown_; }

 private:
  class Saver;

  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder);
  Gtk::Widget& buildSwitchItem(const std::string& title, const char* subtitle, Gtk::Switch& toggle);
  void showFlags(const Flags& flags);
  void onSwitched();
  void onSaveFailed(const Flags& confirmed, const std::string& error);
  bool isOpen() const;

  Flags shown_;
  // Set while the page moves the switches itself, so that is not a change.
  bool applying_ = false;

  Gtk::Button back_;
  Gtk::Image backIcon_;
  Gtk::Switch anonymous_;
  Gtk::Switch likes_;
  Gtk::Switch notifications_;
  ui::Rebuilder body_;

  std::shared_ptr<Saver> saver_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
