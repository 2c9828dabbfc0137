/*
 * Declares the tracks tab and the record it keeps of each card, through which the cards of the
 * last build can be read.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include "app/learning/learning_tab.h"

namespace quorlen::app {

class LearningLoadFailure;
class MyLearningHubScreen;
class TrackModel;

// The hub's second tab: the learner's tracks with their progress; a card
// opens the track's timeline.
class LearningTracksTab : public LearningTab {
 public:
  explicit LearningTracksTab(MyLearningHubScreen& hub);
  ~LearningTracksTab() override;

  // The pointers refer to widgets owned by the list, so a Card is good only until the next build.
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

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder) override;
  Gtk::Widget* buildCard(const TrackModel& track, std::size_t position);

  // Cleared at the start of a build, then filled in display order.
  std::vector<Card> cards_;
};

}  // namespace quorlen::app
