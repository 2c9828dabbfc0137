#pragma once

#include <functional>
#include <optional>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "app/account/row_or_column_box.h"
#include "app/account/training_progress.h"
#include "app/core/models/app_config.h"
#include "app/core/models/user_model.h"

namespace quorlen::app {

class AppLocalizations;
class ProfileProvider;

// The identity block under the profile's header row. On a b2b learner's own
// profile, a training progress card (figures from TrainingProgress) with the
// feed and, for managers, the console; everywhere else a social card with
// the follow button on another user's profile. Holds no state: the page
// builds it again whenever what it shows changes, and runs its actions,
// which outlive it.
class ProfileHeaderInfo : public Gtk::Box {
 public:
  struct Actions {
    std::function<void()> edit;
    std::function<void()> feed;
    std::function<void()> console;
    std::function<void()> follow;
  };
  // The card's width from which its parts sit side by side.
  static constexpr int kRowWidth = 600;
  static Gtk::Orientation orientationFor(int width);

  // The lines fade in one after the other; the page asks once, on its first
  // body, not at every rebuild.
  void playEntrance();

  // `user` is the user shown (none: not known); `following` whether the
  // signed-in user follows them.
  ProfileHeaderInfo(const AppConfig& config, bool isMe, const ProfileProvider& profile, std::optional<UserModel> user,
                    bool following, const AppLocalizations& texts, Actions actions);

  bool isB2BForm() const { return b2bForm_; }
  const std::optional<TrainingProgress>& progress() const { return progress_; }
  Gtk::Label& nameLabel() { return name_; }
  Gtk::Label& avatarInitial() { return initial_; }
  Gtk::Button& editButton() { return edit_; }
  Gtk::Button& feedButton() { return feed_; }
  Gtk::Button& consoleButton() { return console_; }
  Gtk::Button& followButton() { return follow_; }
  bool hasEdit() const { return edit_.get_parent() != nullptr; }
  bool hasFeed() const { return feed_.get_parent() != nullptr; }
  bool hasConsole() const { return console_.get_parent() != nullptr; }
  bool hasFollow() const { return follow_.get_parent() != nullptr; }
  // The b2b card's parts: identity, progress and buttons.
  Gtk::Box& card() { return card_; }

 private:
  Gtk::Widget& buildAvatar(const std::optional<UserModel>& user, int radius, bool editable);
  void buildB2B(const ProfileProvider& profile, const std::optional<UserModel>& user, const AppLocalizations& texts);
  void buildSocial(bool isMe, const std::optional<UserModel>& user, bool following, const AppLocalizations& texts);

  Actions actions_;
  bool b2bForm_ = false;
  std::optional<TrainingProgress> progress_;
  Gtk::Label name_;
  Gtk::Label initial_;
  Gtk::Button edit_;
  Gtk::Button feed_;
  Gtk::Button console_;
  Gtk::Button follow_;
  RowOrColumnBox card_;
};

}  // namespace quorlen::app
