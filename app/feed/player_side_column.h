#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <gtkmm/togglebutton.h>

#include "app/core/controls/glass_panel.h"
#include "platform/async/clock.h"

namespace quorlen::app {

// The right-hand column of a player page: creator name, follow button, the
// glass panel (like, comments, download, media, gifts), share and report.
// Presentation only: it shows what it is given and reports taps through its
// signals; counters change only through the setters. Each control carries
// its label and hint as accessible name and description.
class PlayerSideColumn : public Gtk::Revealer {
 public:
  static constexpr unsigned kEntranceMs = 800;
  static constexpr async::Milliseconds kPulse{500};

  explicit PlayerSideColumn(async::Clock& clock = async::Clock::system());
  ~PlayerSideColumn() override;

  // "@" and the name, broken after every "."; none hides it. A tap is
  // reported only when `tappable`.
  void setCreator(const std::optional<std::string>& name, bool tappable);
  // "@ana.\nsilva" for "ana.silva".
  static std::string creatorLine(const std::string& name);
  void setFollowShown(bool shown);
  void setFollowing(bool following);
  void setLikes(std::int64_t likes, bool liked);
  // The heart's 500 ms pulse; runs only when asked for.
  void pulseLike();
  bool pulsing() const { return pulseTimer_.active(); }
  void setComments(std::int64_t count, bool allowed);
  // The download control: hidden, running (a fraction), stored, or not stored.
  void setDownloadShown(bool shown);
  void setDownload(std::optional<double> progress, bool stored);
  void setMediaShown(bool shown);
  void setGiftsShown(bool shown);
  void setShareShown(bool shown);

  sigc::signal<void()>& signalCreatorTapped() { return creatorTapped_; }
  sigc::signal<void()>& signalFollow() { return follow_; }
  sigc::signal<void()>& signalLike() { return like_; }
  sigc::signal<void()>& signalComments() { return comments_; }
  // A tap on the download control while no download runs (stored or not).
  sigc::signal<void()>& signalDownload() { return download_; }
  sigc::signal<void()>& signalMedia() { return media_; }
  sigc::signal<void()>& signalGifts() { return gifts_; }
  sigc::signal<void()>& signalShare() { return share_; }
  sigc::signal<void()>& signalReport() { return report_; }

  Gtk::Button& creatorButton() { return creator_; }
  Gtk::Label& creatorLabel() { return creatorText_; }
  Gtk::Button& followButton() { return followButton_; }
  Gtk::ToggleButton& likeButton() { return likeButton_; }
  Gtk::Label& likesLabel() { return likesText_; }
  Gtk::Button& commentsButton() { return commentsButton_; }
  Gtk::Label& commentsLabel() { return commentsText_; }
  Gtk::Label& commentsOffLabel() { return commentsOff_; }
  Gtk::Widget& downloadControl() { return downloadBox_; }
  Gtk::Button& downloadButton() { return downloadButton_; }
  Gtk::Label& downloadLabel() { return downloadText_; }
  // The icon, or the ring drawn in its place while a download runs.
  Gtk::Widget& downloadRing() { return downloadRing_; }
  Gtk::Widget& downloadIcon() { return downloadIcon_; }
  Gtk::Widget& mediaControl() { return mediaBox_; }
  Gtk::Button& mediaButton() { return mediaButton_; }
  Gtk::Widget& giftsControl() { return giftsBox_; }
  Gtk::Button& giftsButton() { return giftsButton_; }
  Gtk::Button& shareButton() { return shareButton_; }
  Gtk::Button& reportButton() { return reportButton_; }
  GlassPanel& glassPanel() { return glass_; }

 protected:
  void on_map() override;

 private:
  bool drawHeart(const Cairo::RefPtr<Cairo::Context>& cr);
  bool drawDownloadRing(const Cairo::RefPtr<Cairo::Context>& cr);

  async::Clock& clock_;
  Gtk::Box column_;
  Gtk::Button creator_;
  Gtk::Label creatorText_;
  std::optional<std::string> creatorName_;
  bool creatorTappable_ = false;
  Gtk::Button followButton_;
  Gtk::Image followIcon_;
  bool following_ = false;

  GlassPanel glass_;
  Gtk::Box panel_;
  Gtk::Box likeBox_;
  Gtk::ToggleButton likeButton_;
  Gtk::DrawingArea heart_;
  Gtk::Label likesText_;
  bool liked_ = false;
  std::int64_t likes_ = -1;
  bool settingLike_ = false;
  double pulseScale_ = 1;
  async::Timer pulseTimer_;
  std::chrono::steady_clock::time_point pulseStartedAt_;

  Gtk::Box commentsBox_;
  Gtk::Button commentsButton_;
  Gtk::Image commentsIcon_;
  Gtk::Label commentsText_;
  Gtk::Label commentsOff_;
  bool commentsAllowed_ = true;

  Gtk::Box downloadBox_;
  Gtk::Button downloadButton_;
  Gtk::Box downloadInner_;
  Gtk::Image downloadIcon_;
  Gtk::DrawingArea downloadRing_;
  Gtk::Label downloadText_;
  std::optional<double> downloadProgress_;
  bool downloadStored_ = false;
  bool downloadSet_ = false;

  Gtk::Box mediaBox_;
  Gtk::Button mediaButton_;
  Gtk::Box giftsBox_;
  Gtk::Button giftsButton_;
  Gtk::Box shareBox_;
  Gtk::Button shareButton_;
  Gtk::Box reportBox_;
  Gtk::Button reportButton_;

  sigc::signal<void()> creatorTapped_;
  sigc::signal<void()> follow_;
  sigc::signal<void()> like_;
  sigc::signal<void()> comments_;
  sigc::signal<void()> download_;
  sigc::signal<void()> media_;
  sigc::signal<void()> gifts_;
  sigc::signal<void()> share_;
  sigc::signal<void()> report_;
};

}  // namespace quorlen::app
