/*
 * Holds the frame shared by the hub's tabs: a pull-to-refresh scroller around a body that calls
 * the tab's build whenever it rebuilds. A build calls startList first, which resets the record of
 * what is shown, then addLoadState, and adds rows or an empty state only if that returns true.
 * finishList comes last, as it shows the whole list. Derived constructors pack pull() themselves.
 * failure_ and empty_ point to widgets the list owns, so they hold for the last build alone.
 */
#include "app/learning/learning_tab.h"

#include <chrono>
#include <optional>
#include <utility>

#include <gtkmm/image.h>

#include "app/account/profile_provider.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "app/learning/learning_glass_card.h"
#include "app/learning/learning_load_failure.h"
#include "app/learning/my_learning_hub_screen.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {

// build is pure virtual here, so body_ must not run the callback until the derived tab is
// constructed.
LearningTab::LearningTab(MyLearningHubScreen& hub, ui::PullToRefresh::Reload reload)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      hub_(hub),
      pull_(std::move(reload), "Atualizando"),
      body_([this](ui::Rebuilder& rebuilder) { return build(rebuilder); }) {
  pull_.scroller().add(body_);
}

LearningTab::~LearningTab() = default;

const AppLocalizations& LearningTab::textsOf(ui::Rebuilder& rebuilder) {
  // The language is watched only if a scope is found; the texts come from the hub either way.
  if (LocalizationScope* scope = LocalizationScope::of(rebuilder)) rebuilder.watch(*scope);
  return hub_.texts();
}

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

// Loading wins over failed: with both true a spinner is added and the result is false, so a reload
// does not show an old failure.
bool LearningTab::addLoadState(Gtk::Box& list, bool loading, bool failed, const std::string& message,
                               std::function<void()> retry) {
  if (loading) {
    addSpinner(list);
  } else if (failed) {
    addFailure(list, message, hub_.texts().hubRetry(), std::move(retry));
  }
  return !loading && !failed;
}

void LearningTab::addEmptyState(Gtk::Box& list, const char* icon, const char* iconColor, std::string_view title,
                                std::string_view text) {
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_DIALOG);
  if (iconColor) ui::addWidgetCss(*image, std::string("* { color: ") + iconColor + "; }");
  content->pack_start(*image, Gtk::PACK_SHRINK);
  auto* heading = label(title, "* { font-weight: bold; font-size: larger; }");
  // Overrides the left alignment that label() sets.
  heading->set_xalign(0.5);
  // A hidden tab's empty state counts in the hub's width: on a phone it wraps.
  heading->set_line_wrap(true);
  heading->set_justify(Gtk::JUSTIFY_CENTER);
  content->pack_start(*heading, Gtk::PACK_SHRINK);
  auto* body = label(text, "* { opacity: 0.7; }");
  body->set_xalign(0.5);
  body->set_line_wrap(true);
  body->set_justify(Gtk::JUSTIFY_CENTER);
  content->pack_start(*body, Gtk::PACK_SHRINK);
  auto* card = Gtk::make_managed<LearningGlassCard>(*content, 32);
  // Replaces the zero top margin set by the card's constructor; the 32 passed above is its
  // padding.
  card->set_margin_top(32);
  list.pack_start(*card, Gtk::PACK_SHRINK);
  ui::EntranceAnimation::play(*card, {ui::EntranceAnimation::Effect::Fade, std::chrono::milliseconds(500)});
  empty_ = card;
}

void LearningTab::finishList(Gtk::Box& list) {
  // An empty box 80 pixels high; -1 leaves the width to GTK.
  auto* end = Gtk::make_managed<Gtk::Box>();
  end->set_size_request(-1, 80);
  list.pack_start(*end, Gtk::PACK_SHRINK);
  list.show_all();
}

Gtk::Label* LearningTab::label(std::string_view text, const std::string& css) {
  auto* made = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*made, text);
  made->set_xalign(0);
  if (!css.empty()) ui::addWidgetCss(*made, css);
  return made;
}

// Static, with the provider passed as a plain argument, so the suspended coroutine holds no
// pointer to a tab. Without a provider it finishes at once.
async::Task<void> LearningTab::reloadProfile(ProfileProvider* profile) {
  if (profile) co_await profile->loadProfile(std::nullopt, true);
}

}  // namespace quorlen::app
