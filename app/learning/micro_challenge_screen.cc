/*
 * Shows one review question, sends the chosen option and then presents the verdict with an
 * explanation. build() picks what to show from the holder's active challenge, its loading flag and
 * the page's own hasAnswered_, and replaces the whole content each time, so the widget pointers
 * are good only until the next build. Choosing an option merely reloads styles; confirming starts
 * a detached request whose reply reaches onReply(), which stores the values and asks for a
 * rebuild. The holder outlives the page, and an answered challenge is cleared from it after the
 * page is destroyed.
 */
#include "app/learning/micro_challenge_screen.h"

#include <functional>
#include <utility>

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>

#include "app/account/gamification_provider.h"
#include "app/account/profile_provider.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/locale.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/models/spaced_repetition_challenge.h"
#include "app/learning/spaced_repetition_provider.h"
#include "platform/async/task.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/route.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

using ui::EntranceAnimation;
using namespace std::chrono_literals;

// Shown in every language when the reply brings no explanation.
constexpr const char* kMicroFixedExplanation =
    "A IA gerou essa pergunta baseada nas diretrizes do vídeo para consolidar a fixação deste conteúdo no seu "
    "cérebro.";
// Only the second number of the level text; the challenge's tier is not limited by it.
constexpr int kMicroMaxTier = 4;

// Starts left-aligned and wrapping; callers that want something else change it afterwards. The
// label is managed, so the container it is packed into owns it.
Gtk::Label* microLabel(const std::string& text, const char* css = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  if (css) ui::addWidgetCss(*label, css);
  return label;
}

Gtk::Image* microIcon(const char* name, int size, const char* colour = nullptr) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  // The pixel size overrides the icon size named in the line above.
  image->set_pixel_size(size);
  if (colour) ui::addWidgetCss(*image, std::string("image { color: ") + colour + "; }");
  return image;
}

Gtk::Button* microWideButton(const std::string& text) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  // The text is a child label rather than the button's own, so that it can wrap and be bold.
  auto* label = microLabel(text, "label { font-weight: bold; }");
  label->set_xalign(0.5);
  button->add(*label);
  button->set_hexpand(true);
  button->get_accessible()->set_name(text);
  return button;
}

// The reply's values; a missing, null or differently typed value reads as
// its default.
bool microReplyFlag(const nlohmann::json& reply, const char* key) {
  // On a reply that is not a JSON object find() also gives end(), so that case reads as false too.
  auto found = reply.find(key);
  return found != reply.end() && found->is_boolean() && found->get<bool>();
}

// -1 stands for no index and matches no option. A number with a fraction part, even 2.0, is not an
// integer to the JSON library and gives -1 as well.
std::int64_t microReplyIndex(const nlohmann::json& reply, const char* key) {
  auto found = reply.find(key);
  return found != reply.end() && found->is_number_integer() ? found->get<std::int64_t>() : -1;
}

std::string microReplyText(const nlohmann::json& reply, const char* key) {
  auto found = reply.find(key);
  return found != reply.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Each look is a complete style sheet, because loading one replaces the provider's previous rules.
// All of them repeat the transition, so that a change between any two looks is animated.
const char* microLookCss(MicroChallengeScreen::OptionLook look) {
  using Look = MicroChallengeScreen::OptionLook;
  switch (look) {
    case Look::Selected:
      return "button { background-image: none; background-color: rgba(33,150,243,0.15);"
             " border: 2px solid #2196F3; transition: all 250ms ease-in-out; }";
    case Look::Correct:
      return "button { background-image: none; background-color: rgba(76,175,80,0.2);"
             " border: 2px solid #4CAF50; transition: all 250ms ease-in-out; }";
    case Look::Wrong:
      return "button { background-image: none; background-color: rgba(244,67,54,0.2);"
             " border: 2px solid #F44336; transition: all 250ms ease-in-out; }";
    case Look::Faded:
      return "button { opacity: 0.5; transition: all 250ms ease-in-out; }";
    case Look::Neutral:
      break;
  }
  return "button { transition: all 250ms ease-in-out; }";
}

// Waits for the answer on its own, so that closing the page neither cancels
// the request nor leaves the holder loading; `done` does nothing once the
// page is gone.
async::Task<void> microRelayAnswer(async::Task<std::optional<nlohmann::json>> answer,
                                   std::function<void(std::optional<nlohmann::json>)> done) {
  // Both parameters are taken by value and so live in the coroutine's frame, not in the page that
  // started it.
  std::optional<nlohmann::json> reply = co_await answer;
  done(std::move(reply));
}

}  // namespace

MicroChallengeScreen::MicroChallengeScreen()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), body_([this](ui::Rebuilder& r) { return build(r); }) {
  get_style_context()->add_class("page");
  body_.set_vexpand(true);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

MicroChallengeScreen::~MicroChallengeScreen() {
  // An unanswered challenge is left active in the holder, so leaving early does not lose the
  // question.
  if (!hasAnswered_) return;
  // After the current frame, on the holder itself: the page is gone by then.
  Glib::signal_idle().connect_once([holder = holder_] {
    // The callback carries its own copy of the weak reference; if the holder has been destroyed as
    // well, there is nothing left to clear.
    if (auto state = holder.lock()) state->clearActiveChallenge();
  });
}

// Before the answer only the pick is marked. Afterwards, with option 1 picked and 2 correct, 1 is
// Wrong, 2 is Correct and the others are Faded. An empty selection equals no index, so it needs no
// test of its own.
MicroChallengeScreen::OptionLook MicroChallengeScreen::optionLook(std::size_t index) const {
  if (!hasAnswered_) return selected_ == index ? OptionLook::Selected : OptionLook::Neutral;
  // The sign is tested before the cast, which would turn -1 into a huge number. Without a valid
  // index no option is marked Correct.
  if (correctOptionIndex_ >= 0 && std::size_t(correctOptionIndex_) == index) return OptionLook::Correct;
  if (selected_ == index && !isCorrect_) return OptionLook::Wrong;
  return OptionLook::Faded;
}

void MicroChallengeScreen::selectOption(std::size_t index) {
  // After the answer the pick is frozen, because optionLook() still uses it to mark the wrong
  // choice.
  if (hasAnswered_ || index >= options_.size()) return;
  selected_ = index;
  // No rebuild: the buttons stay the same objects, so the scroll position and the keyboard focus
  // are kept.
  restyleOptions();
}

void MicroChallengeScreen::restyleOptions() {
  // build() fills both lists in step, one provider for each button, so a shared index reaches the
  // right pair.
  for (std::size_t i = 0; i < options_.size() && i < optionStyles_.size(); ++i) {
    optionStyles_[i]->load_from_data(microLookCss(optionLook(i)));
  }
  // Null once the question has been answered, since the result then takes the button's place.
  if (confirm_) {
    // Insensitive until there is a pick within range, so confirming always has an option to send.
    confirm_->set_sensitive(selected_ && *selected_ < options_.size());
    confirmStyle_->load_from_data(selected_ ? "button { background-image: none; background-color: #2196F3;"
                                              " color: white; box-shadow: 0 4px 8px rgba(33,150,243,0.4); }"
                                            : "button { background-image: none; box-shadow: none; }");
  }
}

// Sends the pick's position in the option list, counted from zero: the second option goes out as
// 1. Without a holder nothing is sent and the pick stays.
void MicroChallengeScreen::confirmChallengeAnswer() {
  if (!selected_ || hasAnswered_) return;
  auto* state = ui::StateScope::maybeRead<SpacedRepetitionProvider>(*this);
  if (!state) return;
  // Wrapped in the page's lifetime token because the request may finish after the page is closed.
  std::function<void(std::optional<nlohmann::json>)> done =
      lifetime_.wrap([this](std::optional<nlohmann::json> reply) { onReply(std::move(reply)); });
  async::detach(microRelayAnswer(state->answerChallenge(std::int64_t(*selected_)), std::move(done)));
}

void MicroChallengeScreen::onReply(std::optional<nlohmann::json> reply) {
  // A failed answer keeps the question, the selection and the button.
  if (!reply || !ui::WidgetLifetime::pageShown(*this)) return;
  // Set ahead of the rebuild, which chooses between the question and the result by it. The
  // destructor also relies on it to decide whether the challenge is finished.
  hasAnswered_ = true;
  isCorrect_ = microReplyFlag(*reply, "isCorrect");
  // Stays -1 when the reply brings no usable index; the verdict itself comes from isCorrect and
  // does not depend on it.
  correctOptionIndex_ = microReplyIndex(*reply, "correctOptionIndex");
  explanationText_ = microReplyText(*reply, "explanation");
  showCoinReward_ = isCorrect_;
  body_.markNeedsBuild();
  // Only a correct answer goes on to refresh the profile, the leaderboard and the badges.
  if (!isCorrect_) return;
  // Refreshed on their holders, which outlive the page; not waited for.
  if (auto* profile = ui::StateScope::maybeRead<ProfileProvider>(*this)) {
    async::detach(profile->loadProfile(std::nullopt, true));
  }
  if (auto* gamification = ui::StateScope::maybeRead<GamificationProvider>(*this)) {
    async::detach(gamification->fetchLeaderboard());
    async::detach(gamification->fetchBadges());
  }
}

// Every leaving control ends here. The pop happens only while this page is the current route and
// not the first one, so a click cannot remove another page or empty the navigator.
void MicroChallengeScreen::close() {
  ui::Route* route = ui::Route::of(*this);
  if (route && route->isActive() && route->isCurrent() && !route->isFirst()) route->navigator()->pop();
}

std::unique_ptr<Gtk::Widget> MicroChallengeScreen::build(ui::Rebuilder& rebuilder) {
  // These point into the tree being replaced. They are cleared first because the branches below
  // set only some of them, and a leftover would point at a destroyed widget.
  back_ = home_ = confirm_ = finish_ = nullptr;
  level_ = videoTitle_ = question_ = result_ = coins_ = explanation_ = nullptr;
  options_.clear();
  optionStyles_.clear();
  confirmStyle_.reset();

  // Portuguese is the fallback when no localization scope surrounds the page.
  const AppLocalizations* l10n = &lookupAppLocalizations(Locale("pt"));
  if (LocalizationScope::of(rebuilder)) l10n = &AppLocalizations::watch(rebuilder);

  SpacedRepetitionProvider* state = nullptr;
  if (ui::StateScope* scope = ui::StateScope::of(rebuilder); scope && scope->isRegistered<SpacedRepetitionProvider>()) {
    std::shared_ptr<SpacedRepetitionProvider> shared = scope->getShared<SpacedRepetitionProvider>();
    // Kept as a weak reference for the destructor, which needs the holder itself and must not
    // prolong its life.
    holder_ = shared;
    state = shared.get();
    rebuilder.watch(*state);
  }

  std::unique_ptr<Gtk::Widget> page;
  // Tested before the loading flag: a holder that is loading without an active challenge shows the
  // empty page, not the spinner.
  if (!state || !state->activeChallenge()) {
    phase_ = Phase::NoChallenge;
    page = buildNoChallenge(*l10n);
  } else if (state->isLoading()) {
    // Loading also takes precedence over hasAnswered_, so the spinner covers an answered question
    // while the holder is busy.
    phase_ = Phase::Sending;
    auto* spinner = Gtk::make_managed<ActivitySpinner>(40);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->start();
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    box->set_vexpand(true);
    // The answer goes on without the page: a slow backend must not keep the
    // learner here.
    back_ = Gtk::make_managed<Gtk::Button>();
    back_->set_relief(Gtk::RELIEF_NONE);
    back_->set_halign(Gtk::ALIGN_START);
    back_->set_margin_start(20);
    back_->set_margin_top(16);
    back_->add(*microIcon("go-previous-symbolic", 20));
    back_->get_accessible()->set_name(l10n->microBack());
    back_->set_tooltip_text(l10n->microBack());
    back_->signal_clicked().connect([this] { close(); });
    box->pack_start(*back_, Gtk::PACK_SHRINK);
    box->pack_start(*spinner, Gtk::PACK_EXPAND_WIDGET);
    page = std::move(box);
  } else {
    // The challenge stays active after the reply, so the page's own flag tells the question from
    // the result.
    phase_ = hasAnswered_ ? Phase::Answered : Phase::Question;
    page = buildQuestion(*state->activeChallenge(), *l10n);
  }
  // The constructor's show_all() does not cover widgets made by a later build.
  page->show_all();
  return page;
}

std::unique_ptr<Gtk::Widget> MicroChallengeScreen::buildNoChallenge(const AppLocalizations& l10n) {
  auto column = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_vexpand(true);
  column->set_margin_start(32);
  column->set_margin_end(32);
  column->pack_start(*microIcon("emblem-ok-symbolic", 96, "#4CAF50"), Gtk::PACK_SHRINK);
  auto* title = microLabel(l10n.microNoChallengeTitle(), "label { font-weight: bold; font-size: x-large; }");
  title->set_xalign(0.5);
  column->pack_start(*title, Gtk::PACK_SHRINK);
  auto* text = microLabel(l10n.microNoChallengeText(), "label { opacity: 0.8; }");
  text->set_xalign(0.5);
  // The alignment above places the text block; justification centres the wrapped lines within it.
  text->set_justify(Gtk::JUSTIFY_CENTER);
  column->pack_start(*text, Gtk::PACK_SHRINK);
  home_ = microWideButton(l10n.microBackHome());
  home_->signal_clicked().connect([this] { close(); });
  column->pack_start(*home_, Gtk::PACK_SHRINK);
  return column;
}

std::unique_ptr<Gtk::Widget> MicroChallengeScreen::buildQuestion(const SpacedRepetitionChallenge& challenge,
                                                                 const AppLocalizations& l10n) {
  // The entrance plays once per page. A rebuild, such as the return from the spinner after a
  // failed answer, shows the question at once.
  const bool enter = !questionEntered_;
  questionEntered_ = true;
  // A refreshed challenge with fewer options leaves no pick on nothing.
  if (!hasAnswered_ && selected_ && *selected_ >= challenge.options().size()) selected_.reset();
  auto scroller = std::make_unique<Gtk::ScrolledWindow>();
  // Without horizontal scrolling the content is held to the page's width, so long questions and
  // options wrap.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  column->set_margin_start(20);
  column->set_margin_end(20);
  column->set_margin_top(16);
  column->set_margin_bottom(24);
  scroller->add(*column);

  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  back_ = Gtk::make_managed<Gtk::Button>();
  back_->set_relief(Gtk::RELIEF_NONE);
  back_->add(*microIcon("go-previous-symbolic", 20));
  ui::Navigator::markBackControl(*back_);
  back_->get_accessible()->set_name(l10n.microBack());
  back_->set_tooltip_text(l10n.microBack());
  back_->signal_clicked().connect([this] { close(); });
  top->pack_start(*back_, Gtk::PACK_SHRINK);
  // For tier 2 this gives the localized word followed by "2 / 4".
  std::string level = l10n.microLevel();
  level += ' ';
  level += std::to_string(challenge.intervalTier());
  level += " / ";
  level += std::to_string(kMicroMaxTier);
  // Kept in a named string because microLabel() takes a plain pointer, which must stay valid
  // through the call.
  const std::string levelCss = "label { color: " + ui::inkCss(ui::Color(0xFFFFA000)) +
                               "; font-weight: bold; border: 1px solid #FFA000;"
                               " border-radius: 12px; padding: 4px 10px; background-color: rgba(255,193,7,0.15); }";
  level_ = microLabel(level, levelCss.c_str());
  // Undoes the wrapping that microLabel() turns on, so the badge stays on one line.
  level_->set_line_wrap(false);
  top->pack_end(*level_, Gtk::PACK_SHRINK);
  column->pack_start(*top, Gtk::PACK_SHRINK);

  auto* videoCard = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  ui::addWidgetCss(*videoCard, "box { background-color: rgba(171,71,188,0.12); border-radius: 16px; padding: 12px; }");
  videoCard->pack_start(*microIcon("applications-science-symbolic", 32, "#AB47BC"), Gtk::PACK_SHRINK);
  auto* videoText = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  videoText->pack_start(*microLabel(l10n.microActiveReview(), "label { font-size: smaller; opacity: 0.7; }"),
                        Gtk::PACK_SHRINK);
  videoTitle_ = microLabel(challenge.videoTitle(), "label { font-weight: bold; }");
  // GTK applies a line limit only to a label that both wraps and ellipsizes; microLabel() has
  // already turned wrapping on.
  videoTitle_->set_lines(2);
  ui::ShortenedText::ellipsize(*videoTitle_);
  videoText->pack_start(*videoTitle_, Gtk::PACK_SHRINK);
  videoCard->pack_start(*videoText, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*videoCard, Gtk::PACK_SHRINK);

  question_ = microLabel(challenge.questionText(), "label { font-weight: bold; font-size: x-large; }");
  column->pack_start(*question_, Gtk::PACK_SHRINK);
  if (enter) {
    EntranceAnimation::play(*videoCard, {EntranceAnimation::Effect::SlideDown, 800ms, 150ms});
    EntranceAnimation::play(*question_, {EntranceAnimation::Effect::SlideUp, 800ms, 150ms});
  }

  for (std::size_t i = 0; i < challenge.options().size(); ++i) {
    auto* card = Gtk::make_managed<Gtk::Button>();
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* text = microLabel(challenge.options()[i]);
    row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    const OptionLook look = optionLook(i);
    // The mark is added only when the card is built. That is enough, because a reply causes a
    // rebuild while a mere pick changes nothing but the style.
    if (look == OptionLook::Correct) row->pack_end(*microIcon("emblem-ok-symbolic", 20, "#4CAF50"), Gtk::PACK_SHRINK);
    if (look == OptionLook::Wrong) row->pack_end(*microIcon("window-close-symbolic", 20, "#F44336"), Gtk::PACK_SHRINK);
    card->add(*row);
    card->get_accessible()->set_name(challenge.options()[i]);
    // Each card has a provider of its own, so its look can change without touching the others. It
    // stays empty until restyleOptions() runs below.
    auto style = Gtk::CssProvider::create();
    card->get_style_context()->add_provider(style, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The index is captured by value and equals the button's place in options_, which is filled in
    // the same order.
    card->signal_clicked().connect([this, i] { selectOption(i); });
    options_.push_back(card);
    optionStyles_.push_back(style);
    column->pack_start(*card, Gtk::PACK_SHRINK);
    if (enter) {
      // Cards enter one after another: the first at 200 ms, the fourth at 500 ms, ahead of the
      // confirm button at 650 ms.
      EntranceAnimation::play(*card,
                              {EntranceAnimation::Effect::SlideUp, 800ms, std::chrono::milliseconds(200 + 100 * i)});
    }
  }

  // The confirm button and the result exclude each other; after the answer confirm_ keeps the null
  // set by build().
  if (!hasAnswered_) {
    confirm_ = microWideButton(l10n.microConfirm());
    confirmStyle_ = Gtk::CssProvider::create();
    confirm_->get_style_context()->add_provider(confirmStyle_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    confirm_->signal_clicked().connect([this] { confirmChallengeAnswer(); });
    confirm_->set_margin_top(8);
    column->pack_start(*confirm_, Gtk::PACK_SHRINK);
    if (enter) EntranceAnimation::play(*confirm_, {EntranceAnimation::Effect::SlideUp, 800ms, 650ms});
  } else {
    column->pack_start(*buildResult(l10n), Gtk::PACK_SHRINK);
  }
  // Has to come last: the cards and the confirm button exist by now, and their providers are still
  // empty.
  restyleOptions();
  return scroller;
}

Gtk::Widget* MicroChallengeScreen::buildResult(const AppLocalizations& l10n) {
  // A flag separate from the question's, so the result has its own entrance the first time and
  // later rebuilds do not repeat it.
  const bool enter = !resultEntered_;
  resultEntered_ = true;
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  column->set_margin_top(8);

  auto* block = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  heading->set_halign(Gtk::ALIGN_CENTER);
  if (isCorrect_) {
    heading->pack_start(*microIcon("starred-symbolic", 28, "#FFC107"), Gtk::PACK_SHRINK);
    result_ = microLabel(l10n.microCorrect(), "label { color: #4CAF50; font-weight: bold; font-size: large; }");
  } else {
    heading->pack_start(*microIcon("dialog-information-symbolic", 28, "#F44336"), Gtk::PACK_SHRINK);
    result_ = microLabel(l10n.microIncorrect(), "label { color: #F44336; font-weight: bold; font-size: large; }");
  }
  heading->pack_start(*result_, Gtk::PACK_SHRINK);
  block->pack_start(*heading, Gtk::PACK_SHRINK);
  // Follows the verdict stored by onReply(). The amount is fixed text here and is not read from
  // the reply.
  if (showCoinReward_) {
    auto* badge = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    badge->set_halign(Gtk::ALIGN_CENTER);
    ui::addWidgetCss(*badge, "box { background-color: rgba(255,193,7,0.2); border-radius: 16px; padding: 6px 14px; }");
    badge->pack_start(*microIcon("emblem-default-symbolic", 18, "#FFC107"), Gtk::PACK_SHRINK);
    std::string coinText = "+15 ";
    coinText += l10n.microCoins();
    coins_ = microLabel(coinText, "label { color: #FFA000; font-weight: bold; }");
    badge->pack_start(*coins_, Gtk::PACK_SHRINK);
    block->pack_start(*badge, Gtk::PACK_SHRINK);
    if (enter) EntranceAnimation::play(*badge, {EntranceAnimation::Effect::ZoomIn, 1000ms});
  }
  column->pack_start(*block, Gtk::PACK_SHRINK);
  if (enter) EntranceAnimation::play(*heading, {EntranceAnimation::Effect::Fade, 500ms});

  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  ui::addWidgetCss(*card, "box { background-color: rgba(33,150,243,0.08); border-radius: 16px; padding: 16px; }");
  auto* cardTitle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  cardTitle->pack_start(*microIcon("weather-clear-night-symbolic", 18, "#AB47BC"), Gtk::PACK_SHRINK);
  cardTitle->pack_start(*microLabel(l10n.microExplanationTitle(), "label { font-weight: bold; }"), Gtk::PACK_SHRINK);
  card->pack_start(*cardTitle, Gtk::PACK_SHRINK);
  // An empty text covers a missing, null or non-string explanation, since microReplyText() turns
  // all of these into an empty string.
  explanation_ = microLabel(explanationText_.empty() ? kMicroFixedExplanation : explanationText_);
  card->pack_start(*explanation_, Gtk::PACK_SHRINK);
  column->pack_start(*card, Gtk::PACK_SHRINK);

  finish_ = microWideButton(l10n.microFinish());
  // Closing after an answer also finishes the challenge, because the destructor then clears it
  // from the holder.
  finish_->signal_clicked().connect([this] { close(); });
  column->pack_start(*finish_, Gtk::PACK_SHRINK);
  if (enter) {
    EntranceAnimation::play(*card, {EntranceAnimation::Effect::SlideUp, 800ms});
    EntranceAnimation::play(*finish_, {EntranceAnimation::Effect::SlideUp, 800ms});
  }
  return column;
}

}  // namespace quorlen::app
