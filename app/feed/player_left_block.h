#pragma once

#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

#include "app/core/models/video_model.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::app {

// The lower left of a player page: the AI-content badge (only for
// AI-generated videos, in the active language, with its tooltip) above the
// tag chip. Rises into place once, when first shown.
class PlayerLeftBlock : public Gtk::Revealer {
 public:
  static constexpr unsigned kEntranceMs = 1000;

  PlayerLeftBlock();
  ~PlayerLeftBlock() override;

  void setVideo(const VideoModel& video);

  // "#a #b" in the stored order; "#tamsy #vid" without tags.
  static std::string tagLine(const std::vector<std::string>& tags);

  Gtk::Widget& aiBadge() { return badge_; }
  Gtk::Label& aiBadgeLabel() { return badgeText_; }
  Gtk::Label& tagLabel() { return tags_; }

 protected:
  void on_map() override;
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  void applyLanguage();

  Gtk::Box column_;
  Gtk::EventBox badge_;
  Gtk::Box badgeRow_;
  Gtk::Image sparkle_;
  Gtk::Label badgeText_;
  Gtk::Label tags_;
  std::vector<std::string> shownTags_;
  bool tagsSet_ = false;
  ui::ListenerHandle language_;
};

}  // namespace quorlen::app
