#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/gestureswipe.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include "app/core/models/app_config.h"
#include "app/core/models/video_model.h"
#include "app/learning/assigned_videos_tab.h"
#include "app/learning/learning_history_tab.h"
#include "app/learning/learning_tracks_tab.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"

namespace quorlen::app {

class AppLocalizations;
class ProfileProvider;
class TrackProvider;

// The learner's hub: assigned videos (searched and ordered), tracks and
// watch history, one tab each. Loads the profile data and the tracks after
// its first frame and again for the tab chosen (History reloads nothing).
// The search query and sort key live as long as the page.
class MyLearningHubScreen : public Gtk::Box {
 public:
  static constexpr int kAssignedTab = 0;
  static constexpr int kTracksTab = 1;
  static constexpr int kHistoryTab = 2;

  MyLearningHubScreen(AppConfig config, int initialTab);
  ~MyLearningHubScreen() override;
  const AppConfig& config() const { return config_; }
  int initialTab() const { return initialTab_; }

  // As a click on the tab or a swipe: a change of tab reloads what it shows.
  void selectTab(int index);
  int selectedTab() const { return tab_; }
  // The refresh button: the profile data and the tracks at once.
  void reloadLearningData();

  const std::string& query() const { return query_; }
  const std::string& sortKey() const { return sortKey_; }
  void setQuery(std::string query);
  void setSortKey(std::string key);

  // Loads the tabs start, without waiting.
  void loadProfile();
  void fetchMyTracks();
  // Pages the tabs open. The feed of an assigned video reloads the profile
  // data when it closes, a track's timeline the tracks then the profile
  // data; both only while the hub is still open.
  void openAssignedVideo(const VideoModel& video, std::optional<int> startAtSeconds);
  void openHistoryVideo(const VideoModel& video);
  void openTrack(const std::string& trackId);

  ProfileProvider* profile() const;
  TrackProvider* tracks() const;
  const AppLocalizations& texts() const;

  Gtk::Button& backButton() { return back_; }
  Gtk::Button& refreshButton() { return refresh_; }
  Gtk::Button& tabButton(int index) { return tabButtons_.at(index); }
  Gtk::Label& titleLabel() { return title_; }
  Gtk::Label& subtitleLabel() { return subtitle_; }
  AssignedVideosTab& assignedTab() { return assigned_; }
  LearningTracksTab& tracksTab() { return tracksTab_; }
  LearningHistoryTab& historyTab() { return history_; }
  Gtk::GestureSwipe* swipeGesture() const { return swipe_.get(); }

 protected:
  void on_map() override;

 private:
  void applyTexts();
  void showTab();
  async::Task<void> runAssignedFeed(std::unique_ptr<Gtk::Widget> page);
  async::Task<void> runTimeline(std::unique_ptr<Gtk::Widget> page);

  AppConfig config_;
  int initialTab_;
  int tab_ = kAssignedTab;
  std::string query_;
  std::string sortKey_ = "natural_asc";
  bool loadedOnce_ = false;

  Gtk::Box appBar_;
  Gtk::Button back_;
  Gtk::Box heading_;
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Button refresh_;
  Gtk::Box tabBar_;
  std::array<Gtk::Button, 3> tabButtons_;
  std::array<Glib::RefPtr<Gtk::CssProvider>, 3> tabStyles_;
  Gtk::Stack stack_;
  AssignedVideosTab assigned_;
  LearningTracksTab tracksTab_;
  LearningHistoryTab history_;
  Glib::RefPtr<Gtk::GestureSwipe> swipe_;

  async::LifetimeToken lifetime_;
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
