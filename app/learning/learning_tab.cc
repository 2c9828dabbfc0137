#include "app/learning/learning_tab.h"

#include <utility>

#include "app/core/controls/activity_spinner.h"
#include "app/learning/learning_load_failure.h"

namespace quorlen::app {

LearningTab::LearningTab(MyLearningHubScreen& hub, ui::PullToRefresh::Reload reload)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      hub_(hub),
      pull_(std::move(reload), "Atualizando"),
      body_([this](ui::Rebuilder& rebuilder) { return build(rebuilder); }) {
  pull_.scroller().add(body_);
}

LearningTab::~LearningTab() = default;

std::unique_ptr<Gtk::Box> LearningTab::startList(int spacing, int top) {
  spinner_ = false;
  failure_ = nullptr;
  empty_ = nullptr;
  auto list = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing);
  list->set_margin_start(16);
  list->set_margin_end(16);
  list->set_margin_top(top);
  return list;
}

void LearningTab::addSpinner(Gtk::Box& list) {
  auto* spinner = Gtk::make_managed<ActivitySpinner>(32);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_margin_top(48);
  spinner->start();
  list.pack_start(*spinner, Gtk::PACK_SHRINK);
  spinner_ = true;
}

void LearningTab::addFailure(Gtk::Box& list, const std::string& message, const std::string& retryText,
                             std::function<void()> retry) {
  failure_ = Gtk::make_managed<LearningLoadFailure>(message, retryText, std::move(retry));
  list.pack_start(*failure_, Gtk::PACK_SHRINK);
}

}  // namespace quorlen::app
