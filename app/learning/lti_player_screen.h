#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/stack.h>

#include "app/core/models/video_model.h"
#include "app/feed/video_player_item.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::app {

class LtiChatPanel;

// The player page of a launch from a learning-management system: it signs
// in with the launch token itself, loads the video and plays it beside the
// tutor's panel (side by side when the page is wider than 900 pixels, as
// two tabs otherwise). One player item moves between the two layouts, so a
// resize never restarts playback. This program has no channel back to the
// LMS: completion and a passed quiz are only acknowledged to the learner.
class LtiPlayerScreen : public Gtk::Box {
 public:
  enum class View { Loading, Player, Error };

  static constexpr int kWideLayoutFrom = 901;

  struct Environment {
    // For the player item (none: its defaults).
    async::Clock* clock = nullptr;
    ui::AppLifecycle* lifecycle = nullptr;
  };

  LtiPlayerScreen(std::string videoId, std::optional<std::string> ltiToken);
  LtiPlayerScreen(std::string videoId, std::optional<std::string> ltiToken, Environment environment);
  ~LtiPlayerScreen() override;

  const std::string& videoId() const { return videoId_; }
  // None for a SCORM launch.
  const std::optional<std::string>& ltiToken() const { return ltiToken_; }

  // Signs in (with a token), loads the video and starts the tutor; also the
  // retry of the error view.
  void initializeAndLoad();
  // "QUORLEN_COMPLETE" or "QUORLEN_SCORE" with a score out of 100.
  void postMessageToLms(const std::string& type, int score);

  View view() const { return view_; }
  bool wide() const { return wide_; }
  const std::optional<std::string>& errorText() const { return error_; }
  const std::optional<VideoModel>& video() const { return video_; }
  VideoPlayerItem* playerItem() const { return item_.get(); }
  LtiChatPanel* chatPanel() const { return panel_.get(); }
  Gtk::Notebook& tabs() { return tabs_; }
  Gtk::Button& retryButton() { return retry_; }
  Gtk::Label& errorLabel() { return errorMessage_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  async::Task<void> load(std::uint64_t run);
  // The tabs' accent from the tenant configuration of now: the launch signs
  // in after the page is built, and the tenant's colour comes with it.
  void applyAccent();
  void fail(std::string text);
  void showPlayer(VideoModel video);
  void placeInLayout();
  void showView(View view);

  std::string videoId_;
  std::optional<std::string> ltiToken_;
  Environment environment_;

  View view_ = View::Loading;
  std::optional<std::string> error_;
  std::optional<VideoModel> video_;
  std::uint64_t run_ = 0;
  bool wide_ = false;
  bool relayoutPending_ = false;
  Glib::RefPtr<Gtk::CssProvider> accent_ = Gtk::CssProvider::create();
  ui::ListenerHandle configWatch_;

  Gtk::Stack stack_;
  Gtk::Box loading_;
  Gtk::Box errorView_;
  Gtk::Label errorMessage_;
  Gtk::Button retry_;
  Gtk::Box playerView_;
  Gtk::Box header_;
  Gtk::Label title_;
  // Wide: header and player on the left (6), the panel on the right (4).
  Gtk::Grid wideLayout_;
  Gtk::Box wideLeft_;
  Gtk::Box wideRight_;
  // Narrow: the header above the "Vídeo" and "Tirar Dúvidas" tabs.
  Gtk::Box narrowLayout_;
  Gtk::Notebook tabs_;
  Gtk::Box videoTab_;
  Gtk::Box chatTab_;
  std::unique_ptr<VideoPlayerItem> item_;
  std::unique_ptr<LtiChatPanel> panel_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
