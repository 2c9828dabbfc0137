#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtkmm/box.h>

#include "platform/ui/widgets/pull_to_refresh.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class LearningLoadFailure;
class MyLearningHubScreen;

// What the hub's tabs share: a pullable list rebuilt from its state holder,
// which shows a spinner while the holder loads, a failure with a retry when
// the read failed, its empty state or its rows.
class LearningTab : public Gtk::Box {
 public:
  ~LearningTab() override;

  // What the last build shows.
  bool showsSpinner() const { return spinner_; }
  LearningLoadFailure* failure() const { return failure_; }
  Gtk::Widget* emptyState() const { return empty_; }
  ui::PullToRefresh& pull() { return pull_; }
  ui::Rebuilder& body() { return body_; }

 protected:
  LearningTab(MyLearningHubScreen& hub, ui::PullToRefresh::Reload reload);

  // Makes the list of one build; called by body() whenever it rebuilds.
  virtual std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder) = 0;
  // A new list column, with nothing shown yet.
  std::unique_ptr<Gtk::Box> startList(int spacing, int top);
  void addSpinner(Gtk::Box& list);
  void addFailure(Gtk::Box& list, const std::string& message, const std::string& retryText,
                  std::function<void()> retry);
  void setEmptyState(Gtk::Widget* empty) { empty_ = empty; }

  MyLearningHubScreen& hub_;

 private:
  ui::PullToRefresh pull_;
  ui::Rebuilder body_;
  bool spinner_ = false;
  LearningLoadFailure* failure_ = nullptr;
  Gtk::Widget* empty_ = nullptr;
};

}  // namespace quorlen::app
