#pragma once

#include <functional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include "app/core/controls/web_safe_blur.h"
#include "app/core/models/track_model.h"

namespace quorlen::app {

// The frosted card at the top of a track's timeline: the description, the
// coin reward, the completion badge and either the learner's progress (with
// the practical-evaluation notice) or the button that joins the track.
class TrackTimelineHeader : public WebSafeBlur {
 public:
  // The notice shows only at exactly this rate, on tracks that need a
  // manager's sign-off: the theory is done and the practical part waits.
  static constexpr double kTheoryDoneRate = 0.95;

  // `joinLabel` is the button's text (localized by the page); `onJoin` runs
  // on every click.
  TrackTimelineHeader(const TrackModel& track, std::string joinLabel, std::function<void()> onJoin);
  ~TrackTimelineHeader() override;

  // The rate as a whole percentage, cut rather than rounded (0.999 is 99).
  static int percentOf(double rate);

  Gtk::Label& description() { return description_; }
  Gtk::Label& reward() { return reward_; }
  // Null where the part is not shown.
  Gtk::Widget* completedBadge() const { return completedBadge_; }
  Gtk::Label* percentLabel() const { return percent_; }
  Gtk::ProgressBar* progressBar() const { return progressBar_; }
  Gtk::Label* notice() const { return notice_; }
  Gtk::Button* joinButton() const { return join_; }

 private:
  Gtk::Box column_;
  Gtk::Label description_;
  Gtk::Label reward_;
  Gtk::Widget* completedBadge_ = nullptr;
  Gtk::Label* percent_ = nullptr;
  Gtk::ProgressBar* progressBar_ = nullptr;
  Gtk::Label* notice_ = nullptr;
  Gtk::Button* join_ = nullptr;
};

}  // namespace quorlen::app
