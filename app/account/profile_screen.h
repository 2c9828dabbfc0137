#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>

#include "app/core/models/app_config.h"
#include "app/core/models/user_model.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class AppLocalizations;
class B2BDashboard;
class ProfileHeaderInfo;
class ProfileProvider;
class VideosGrid;

// A user's profile page; without a user id (or with the signed-in user's
// id), the signed-in user's own profile: for a b2b learner the dashboard,
// otherwise statistics and videos, then the settings. Another user's page
// shows their statistics, videos and the follow button.
//
// The provider's user-dependent fields are shown only when they were read
// for this page's user; otherwise the page shows no user, "not following"
// and the failure line. F5, Ctrl+R and the header's refresh button reload.
class ProfileScreen : public Gtk::Box {
 public:
  explicit ProfileScreen(AppConfig config, std::optional<std::string> userId = std::nullopt);
  ~ProfileScreen() override;

  const AppConfig& config() const { return config_; }
  const std::optional<std::string>& userId() const { return userId_; }
  // Whether this is the signed-in user's own profile (as of now).
  bool isMe() const;

  // Reloads the profile, then the challenge while the page is shown.
  void refresh();

  // What the page shows now; null when absent. Built again on every change.
  Gtk::Button* backButton() const { return back_; }
  Gtk::Label* titleLabel() const { return title_; }
  Gtk::Button* refreshButton() const { return refresh_; }
  Gtk::Button* languageChip() const { return languageChip_; }
  Gtk::Label* languageChipLabel() const { return languageCode_; }
  Gtk::Button* signOutButton() const { return signOut_; }
  bool showsSpinner() const { return spinnerShown_; }
  ProfileHeaderInfo* headerInfo() const { return headerInfo_; }
  B2BDashboard* dashboard() const { return dashboard_; }
  VideosGrid* videosGrid() const { return grid_; }
  Gtk::Label* videosHeading() const { return videosHeading_; }
  Gtk::Label* versionChip() const { return version_; }
  // "likes", "followers", "following", "coins", "shop".
  Gtk::Button* statTile(const std::string& key) const;
  Gtk::Label* statValue(const std::string& key) const;
  Gtk::Label* statLabel(const std::string& key) const;
  // "notifications", "privacy", "help", "console", "health".
  Gtk::Button* settingsRow(const std::string& key) const;
  Gtk::Switch* themeSwitch() const { return themeSwitch_; }
  Gtk::Label* themeLabel() const { return themeLabel_; }
  Gtk::Label* settingsHeading() const { return settingsHeading_; }
  Gtk::Button& postButton() { return post_; }

 private:
  struct Tile {
    Gtk::Button* button;
    Gtk::Label* value;
    Gtk::Label* label;
  };

  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder);
  Gtk::Widget& buildHeader(bool me, const AppLocalizations& texts);
  Gtk::Widget& buildStats(const std::optional<UserModel>& user, std::optional<std::int64_t> likes, bool me,
                          const AppLocalizations& texts);
  Gtk::Widget& buildSettings(const AppLocalizations& texts);
  bool isB2B() const;
  void startFirstLoad();
  // The user other than this page's whom the provider's shown fields name.
  std::optional<std::string> otherUserShown(const ProfileProvider& profile) const;
  void reloadIfAnotherUserShown();
  void push(std::unique_ptr<Gtk::Widget> page, std::string name);
  void showLanguageDialog();
  void openRecharge();
  void openUpload();
  void openEditProfile();
  void openConsole(bool b2bForm);
  void openFeed();
  bool onKey(GdkEventKey* event);

  static async::Task<void> signOut(async::LifetimeToken::Weak page, ProfileScreen* self);

  AppConfig config_;
  std::optional<std::string> userId_;
  bool loadStarted_ = false;
  bool headerEntered_ = false;
  // The other user a reload was started for while shown, so that a reload
  // whose reads fail is not repeated.
  std::optional<std::string> reloadedFor_;
  sigc::connection userCheck_;

  Gtk::Overlay overlay_;
  Gtk::ScrolledWindow scroller_;
  ui::Rebuilder body_;
  Gtk::Button post_;
  sigc::connection keys_;

  Gtk::Button* back_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Button* refresh_ = nullptr;
  Gtk::Button* languageChip_ = nullptr;
  Gtk::Label* languageCode_ = nullptr;
  Gtk::Button* signOut_ = nullptr;
  bool spinnerShown_ = false;
  ProfileHeaderInfo* headerInfo_ = nullptr;
  B2BDashboard* dashboard_ = nullptr;
  VideosGrid* grid_ = nullptr;
  Gtk::Label* videosHeading_ = nullptr;
  Gtk::Label* version_ = nullptr;
  std::map<std::string, Tile> tiles_;
  std::map<std::string, Gtk::Button*> settings_;
  Gtk::Switch* themeSwitch_ = nullptr;
  Gtk::Label* themeLabel_ = nullptr;
  Gtk::Label* settingsHeading_ = nullptr;

  // Its tasks go before the widgets they touch.
  async::TaskScope tasks_;
  // Last member: guards callbacks and tasks that outlive the page.
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
