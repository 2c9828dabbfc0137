#pragma once

#include <cstddef>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "app/core/models/track_video_model.h"

namespace quorlen::app {

class AppNetworkImage;

// One module of a track's timeline: the status dot (done, locked or its
// number), the line down to the next module and a card with the thumbnail,
// the title, the quiz tag and the module's place. What a tap does is the
// page's; the card only reports it.
class TrackModuleRow : public Gtk::Box {
 public:
  enum class Dot { Done, Locked, Playable };

  // `index` counts from 0; the last module has no connector below its dot.
  TrackModuleRow(const TrackVideoModel& module, std::size_t index, bool last, std::string thumbnailUrl);
  ~TrackModuleRow() override;

  // Done wins over locked: a module may be both, and then shows the green
  // dot but is still locked for taps.
  Dot dot() const { return dot_; }
  bool locked() const { return locked_; }
  std::size_t index() const { return index_; }

  Gtk::Button& card() { return card_; }
  // The number in a playable module's dot; null otherwise.
  Gtk::Label* dotNumber() const { return dotNumber_; }
  Gtk::Widget* connector() const { return connector_; }
  Gtk::Label& title() { return title_; }
  Gtk::Label* quizTag() const { return quizTag_; }
  Gtk::Label& sequence() { return sequence_; }
  AppNetworkImage* thumbnail() const { return thumbnail_; }
  // The lock on a dark veil over the thumbnail (locked) or the play button.
  Gtk::Widget* lockCover() const { return lockCover_; }
  Gtk::Widget* playBadge() const { return playBadge_; }

 private:
  Dot dot_;
  bool locked_;
  std::size_t index_;
  Gtk::Box dotColumn_;
  Gtk::Button card_;
  Gtk::Label title_;
  Gtk::Label sequence_;
  Gtk::Label* dotNumber_ = nullptr;
  Gtk::Widget* connector_ = nullptr;
  Gtk::Label* quizTag_ = nullptr;
  AppNetworkImage* thumbnail_ = nullptr;
  Gtk::Widget* lockCover_ = nullptr;
  Gtk::Widget* playBadge_ = nullptr;
};

}  // namespace quorlen::app
