#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "app/learning/learning_tab.h"

namespace quorlen::app {

class AppLocalizations;
class LearningLoadFailure;
class MyLearningHubScreen;
class VideoModel;

// The hub's third tab: the watch history, one row per video with its
// highest rate; a row opens the feed on that video.
class LearningHistoryTab : public LearningTab {
 public:
  explicit LearningHistoryTab(MyLearningHubScreen& hub);
  ~LearningHistoryTab() override;

  struct Row {
    std::string videoId;
    Gtk::Button* button = nullptr;
    Gtk::Label* title = nullptr;
    Gtk::Label* date = nullptr;
    // None when the row shows the done mark.
    Gtk::Label* rateChip = nullptr;
    Gtk::Widget* doneMark = nullptr;
  };

  const std::vector<Row>& rows() const { return rows_; }

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder) override;

  std::vector<Row> rows_;
};

}  // namespace quorlen::app
