#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "platform/ui/widgets/pull_to_refresh.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class AppLocalizations;
class LearningLoadFailure;
class MyLearningHubScreen;
class VideoModel;

// The hub's third tab: the watch history, one row per video with its
// highest rate; a row opens the feed on that video.
class LearningHistoryTab : public Gtk::Box {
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
  bool showsSpinner() const { return spinner_; }
  LearningLoadFailure* failure() const { return failure_; }
  Gtk::Widget* emptyState() const { return empty_; }
  ui::PullToRefresh& pull() { return pull_; }
  ui::Rebuilder& body() { return body_; }

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder);

  MyLearningHubScreen& hub_;
  ui::PullToRefresh pull_;
  ui::Rebuilder body_;

  std::vector<Row> rows_;
  bool spinner_ = false;
  LearningLoadFailure* failure_ = nullptr;
  Gtk::Widget* empty_ = nullptr;
};

}  // namespace quorlen::app
