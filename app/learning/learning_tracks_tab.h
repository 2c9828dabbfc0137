#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include "platform/ui/widgets/pull_to_refresh.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class LearningLoadFailure;
class MyLearningHubScreen;
class TrackModel;

// The hub's second tab: the learner's tracks with their progress; a card
// opens the track's timeline.
class LearningTracksTab : public Gtk::Box {
 public:
  explicit LearningTracksTab(MyLearningHubScreen& hub);
  ~LearningTracksTab() override;

  struct Card {
    std::string trackId;
    Gtk::Button* button = nullptr;
    Gtk::Label* title = nullptr;
    Gtk::Label* percent = nullptr;
    Gtk::Label* count = nullptr;
    Gtk::ProgressBar* bar = nullptr;
    bool done = false;
  };

  const std::vector<Card>& cards() const { return cards_; }
  bool showsSpinner() const { return spinner_; }
  LearningLoadFailure* failure() const { return failure_; }
  Gtk::Widget* emptyState() const { return empty_; }
  ui::PullToRefresh& pull() { return pull_; }
  ui::Rebuilder& body() { return body_; }

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder);
  Gtk::Widget* buildCard(const TrackModel& track, std::size_t position);

  MyLearningHubScreen& hub_;
  ui::PullToRefresh pull_;
  ui::Rebuilder body_;

  std::vector<Card> cards_;
  bool spinner_ = false;
  LearningLoadFailure* failure_ = nullptr;
  Gtk::Widget* empty_ = nullptr;
};

}  // namespace quorlen::app
