/*
 * Shows the AI drafts waiting for review as a column of cards and lets each be rejected or opened
 * for editing. load() asks the shared AiModerationProvider for the drafts; its notification marks
 * body_ for rebuilding, and build() turns the provider's state into a spinner, a failure, an empty
 * state or cards. Rejecting runs from a card's button through showRejectDialog() and
 * confirmRejectDraft() to a detached coroutine that ends in finishRejection(). Idle callbacks and
 * the coroutines that report back check lifetime_ before they touch the page, which may be gone by
 * then.
 */
#include "app/creation/ai_curator_dashboard_screen.h"

#include <chrono>
#include <utility>

#include <atkmm/object.h>
#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include "app/core/controls/activity_spinner.h"
#include "app/core/controls/text_field_margins.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/creation/ai_draft_edit_screen.h"
#include "app/creation/ai_moderation_provider.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

// The card fallback; the same in every language.
constexpr const char* kCuratorUntitled = "Vídeo sem título";

// The box owns the managed label, so the returned pointer is good only while that box lives. The
// text starts at the left edge; callers that want it centred change xalign afterwards. An empty
// css adds no style rule.
Gtk::Label* curatorLabel(Gtk::Box& box, std::string_view text, const std::string& css = "") {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  if (!css.empty()) ui::addWidgetCss(*label, css);
  box.pack_start(*label, Gtk::PACK_SHRINK);
  return label;
}

// The colour takes effect because the icon names used here are symbolic: GTK paints those in the
// widget's CSS text colour. The image is not packed yet, so the caller must put it in a container.
Gtk::Image* curatorIcon(const char* name, Gtk::IconSize size, ui::Color colour) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, size);
  ui::addWidgetCss(*image, "image { color: " + colour.css() + "; }");
  return image;
}

// A title that is missing or not a JSON string gives the fallback, while an empty string comes
// back empty. The type is tested first because get<std::string>() throws on other types.
std::string curatorTitle(const nlohmann::ordered_json& draft) {
  auto title = draft.find("titulo");
  return title != draft.end() && title->is_string() ? title->get<std::string>() : kCuratorUntitled;
}

// The first ten characters of "createdAt" (whole when shorter); none when
// missing or null. Counted in characters, so a multibyte text is never cut
// inside one.
std::optional<std::string> curatorDate(const nlohmann::ordered_json& draft) {
  auto created = draft.find("createdAt");
  if (created == draft.end() || created->is_null()) return std::nullopt;
  // A value that is not a string is shown as its JSON text, so the number 1234567890123 ends up as
  // "1234567890". Sanitizing comes before the cut, so the ten characters are counted in the text
  // that is shown. An empty string gives an empty date, not none.
  Glib::ustring text = ui::PlainText::sanitize(created->is_string() ? created->get<std::string>() : created->dump());
  return std::string(text.size() > 10 ? text.substr(0, 10) : text);
}

}  // namespace

// No drafts are asked for here, since the holder is looked up from the widget's place in the tree
// and the screen has no parent yet; on_map() starts the first load.
AiCuratorDashboardScreen::AiCuratorDashboardScreen()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), body_([this](ui::Rebuilder& rebuilder) { return build(rebuilder); }) {
  get_style_context()->add_class("ai-curator-dashboard");
  body_.set_vexpand(true);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  if (sl().isRegistered<services::AuthService>()) {
    // The former user's drafts are gone from the holder; read the new session's own.
    ui::WidgetLifetime::listen(*this, sl().get<services::AuthService>()->sessionChanges(), [this] {
      // The load waits for an idle callback, so it starts from the main loop after the current
      // session notification has returned.
      Glib::signal_idle().connect_once(lifetime_.wrap([this] {
        // Looked up again because the session can have changed between the notification and this
        // idle. After a sign-out nothing is loaded.
        auto auth = sl().isRegistered<services::AuthService>() ? sl().get<services::AuthService>() : nullptr;
        if (auth && auth->isAuthenticated()) load();
      }));
    });
  }
}

// rejectHandle_ keeps the last dialog's handle after it closes, so having a value does not mean a
// dialog is open; isOpen() decides.
AiCuratorDashboardScreen::~AiCuratorDashboardScreen() {
  // The dialog only makes sense with its list.
  if (rejectHandle_ && rejectHandle_->isOpen()) rejectHandle_->dismiss();
}

// GTK maps the widget again when its tab comes back, so loaded_ limits the load to the first time.
// The flag is set before the idle is queued: a hide and show before the idle runs must not queue a
// second load.
void AiCuratorDashboardScreen::on_map() {
  Gtk::Box::on_map();
  if (loaded_) return;
  loaded_ = true;
  // Drawing goes before default-priority idles: this runs after the first frame.
  Glib::signal_idle().connect_once(lifetime_.wrap([this] { load(); }));
}

// Returns without waiting; the outcome reaches the screen through the holder's notification, to
// which build() subscribes. Without a holder it does nothing.
void AiCuratorDashboardScreen::load() {
  // Not the page's task: the holder's loading flag must end even when the tab goes.
  if (auto state = holder()) async::detach(state->loadDrafts());
}

// Searched again on each call, and null when no enclosing scope provides AiModerationProvider, so
// callers must test the result. The shared pointer keeps the holder alive while the caller uses
// it.
std::shared_ptr<AiModerationProvider> AiCuratorDashboardScreen::holder() const {
  ui::StateScope* scope = ui::StateScope::of(*this);
  if (!scope || !scope->isRegistered<AiModerationProvider>()) return nullptr;
  return scope->getShared<AiModerationProvider>();
}

// For texts needed outside a build, such as the dialog and the snack bars; build() goes through
// watch() with its rebuilder instead. With no localizations installed around the screen, the
// Portuguese texts are used.
const AppLocalizations& AiCuratorDashboardScreen::texts() const {
  const AppLocalizations* installed = AppLocalizations::of(*this);
  return installed ? *installed : lookupAppLocalizations(Locale("pt"));
}

// ---- Rejecting -------------------------------------------------------------------

void AiCuratorDashboardScreen::showRejectDialog(const std::string& id, const std::string& title) {
  // One dialog at a time: rejectHandle_ and rejectDialog_ have room for a single one, and a second
  // would overwrite the pointers confirmRejectDraft() reads.
  if (rejectHandle_ && rejectHandle_->isOpen()) return;
  const AppLocalizations& l10n = texts();
  async::LifetimeToken::Weak page = lifetime_.weak();
  // The builder holds its own copies of the id and title, because a rebuild of the list while the
  // dialog is open throws away the card they came from. It starts from an empty RejectDialog and
  // fills in the parts as it makes them.
  ui::DialogBuilder<bool> builder = [this, page, id, title, &l10n](ui::DialogHandle<bool> handle) {
    rejectHandle_ = handle;
    rejectDialog_ = RejectDialog{};
    auto dialog = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    dialog->set_name("curator-reject-dialog");
    dialog->set_size_request(380, -1);
    ui::addWidgetCss(*dialog, "box#curator-reject-dialog { padding: 20px 24px 16px 24px; }");
    dialog->get_accessible()->set_name(l10n.curatorRejectTitle());

    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    heading->pack_start(*curatorIcon("process-stop-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR, ui::colors::red),
                        Gtk::PACK_SHRINK);
    curatorLabel(*heading, l10n.curatorRejectTitle(), "label { font-weight: bold; font-size: larger; }");
    dialog->pack_start(*heading, Gtk::PACK_SHRINK);

    rejectDialog_.quotedTitle = curatorLabel(*dialog, "\"" + title + "\"", "label { font-style: italic; }");
    rejectDialog_.quotedTitle->set_line_wrap(true);
    Gtk::Label* prompt = curatorLabel(*dialog, l10n.curatorRejectPrompt());

    auto* frame = Gtk::make_managed<Gtk::ScrolledWindow>();
    // A wrapped text view asks for the width it was last laid out at; an
    // external sideways policy lets it narrow with the window again.
    frame->set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_AUTOMATIC);
    frame->set_shadow_type(Gtk::SHADOW_IN);
    rejectDialog_.reason = Gtk::make_managed<Gtk::TextView>();
    rejectDialog_.reason->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    // Tab moves the focus to the next control instead of typing a tab character into the reason.
    rejectDialog_.reason->set_accepts_tab(false);
    // The frame is the scroller's: the text keeps off it.
    TextFieldMargins::apply(*rejectDialog_.reason);
    rejectDialog_.reason->set_tooltip_text(l10n.curatorRejectHint());
    rejectDialog_.reason->get_accessible()->set_name(l10n.curatorRejectPrompt());
    rejectDialog_.reason->get_accessible()->set_description(l10n.curatorRejectHint());
    prompt->set_mnemonic_widget(*rejectDialog_.reason);
    // Three lines of text.
    frame->set_size_request(-1, 72);
    frame->add(*rejectDialog_.reason);
    dialog->pack_start(*frame, Gtk::PACK_SHRINK);
    Gtk::Label* hint = curatorLabel(*dialog, l10n.curatorRejectHint(), "label { font-size: smaller; opacity: 0.6; }");
    hint->set_line_wrap(true);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    buttons->set_halign(Gtk::ALIGN_END);
    rejectDialog_.cancel = Gtk::make_managed<Gtk::Button>(l10n.curatorCancel());
    rejectDialog_.cancel->get_accessible()->set_name(l10n.curatorCancel());
    rejectDialog_.cancel->signal_clicked().connect([handle] { handle.dismiss(); });
    rejectDialog_.confirm = Gtk::make_managed<Gtk::Button>(l10n.curatorReject());
    rejectDialog_.confirm->set_image_from_icon_name("process-stop-symbolic", Gtk::ICON_SIZE_BUTTON);
    rejectDialog_.confirm->set_always_show_image(true);
    rejectDialog_.confirm->get_accessible()->set_name(l10n.curatorReject());
    ui::addWidgetCss(*rejectDialog_.confirm, "button { background-image: none; background-color: " +
                                                 ui::colors::red.css() + "; color: white; }");
    // The token is tested before the screen is used, in case the button outlives it.
    rejectDialog_.confirm->signal_clicked().connect([this, page, id] {
      if (page.alive()) confirmRejectDraft(id);
    });
    buttons->pack_start(*rejectDialog_.cancel, Gtk::PACK_SHRINK);
    buttons->pack_start(*rejectDialog_.confirm, Gtk::PACK_SHRINK);
    dialog->pack_start(*buttons, Gtk::PACK_SHRINK);
    dialog->show_all();
    return std::unique_ptr<Gtk::Widget>(std::move(dialog));
  };
  // Closing the dialog any other way rejects nothing.
  async::Task<std::optional<bool>> shown = ui::showDialog<bool>(*this, std::move(builder));
  // Detached, so this method does not wait for the user. The token tells the coroutine later
  // whether the pointer to the screen may still be used.
  async::detach(awaitRejectDialogClosed(std::move(shown), page, this));
}

// Static, with its arguments passed by value: they stay in the coroutine's frame across the wait,
// and self is used only after the token says the page is alive. The dialog's result is ignored
// because confirmRejectDraft() acts on a confirmation itself. Clearing rejectDialog_ here covers
// the cancel button and other ways of closing, which do not reset its pointers to the dialog's
// widgets.
async::Task<void> AiCuratorDashboardScreen::awaitRejectDialogClosed(async::Task<std::optional<bool>> dialog,
                                                                    async::LifetimeToken::Weak page,
                                                                    AiCuratorDashboardScreen* self) {
  co_await dialog;
  if (page.alive()) self->rejectDialog_ = RejectDialog{};
}

// The order is fixed: the reason is read while the dialog's text view exists, then the dialog is
// closed, then the rejection is sent. With no dialog open the draft is still rejected, just
// without a reason.
void AiCuratorDashboardScreen::confirmRejectDraft(const std::string& id) {
  std::optional<std::string> reason;
  if (rejectDialog_.reason) {
    // Text such as "  off topic " is sent as "off topic", while nothing but blanks leaves reason
    // unset, so the provider can tell no reason from a typed one.
    std::string typed = text::trimBlanks(rejectDialog_.reason->get_buffer()->get_text().raw());
    if (!typed.empty()) reason = std::move(typed);
  }
  // Closed before the request starts, so the user does not wait in the dialog; the outcome is told
  // later in a snack bar.
  if (rejectHandle_ && rejectHandle_->isOpen()) rejectHandle_->close(true);
  rejectDialog_ = RejectDialog{};
  auto state = holder();
  if (!state) return;
  // Not the page's task: a rejection the backend received is not taken back
  // by leaving the tab.
  async::detach(awaitRejection(state->rejectDraft(id, std::move(reason)), lifetime_.weak(), this));
}

// The rejection runs to its end either way; just the message depends on the page still being
// there.
async::Task<void> AiCuratorDashboardScreen::awaitRejection(async::Task<bool> rejecting, async::LifetimeToken::Weak page,
                                                           AiCuratorDashboardScreen* self) {
  const bool accepted = co_await rejecting;
  if (page.alive()) self->finishRejection(accepted);
}

// Reports the outcome and leaves the cards alone; they change when the holder notifies and build()
// runs again. If the page is not the one shown, no message appears.
void AiCuratorDashboardScreen::finishRejection(bool accepted) {
  if (!ui::WidgetLifetime::pageShown(*this)) return;
  const AppLocalizations& l10n = texts();
  if (accepted)
    ui::SnackBar::show(*this, l10n.curatorRejected(), ui::colors::orange);
  else
    ui::SnackBar::show(*this, l10n.curatorRejectFailed(), ui::colors::red);
}

// ---- Review page -----------------------------------------------------------------

void AiCuratorDashboardScreen::openDraftDetail(const nlohmann::ordered_json& draft) {
  ui::Navigator* navigator = ui::Navigator::of(*this);
  auto state = holder();
  if (!navigator || !state) return;
  // The page takes the draft by value, so edits there do not touch the card or the holder's list.
  // It is also handed shared ownership of the holder, so it does not depend on finding one from
  // its own place in the tree.
  navigator->push(std::make_unique<AiDraftEditScreen>(draft, std::move(state)));
}

// ---- Layout ------------------------------------------------------------------------

std::unique_ptr<Gtk::Widget> AiCuratorDashboardScreen::build(ui::Rebuilder& rebuilder) {
  const AppLocalizations& l10n =
      LocalizationScope::of(*this) ? AppLocalizations::watch(rebuilder) : lookupAppLocalizations(Locale("pt"));
  // Forget the widgets of the last build before making new ones. The branches below set just what
  // they show, so a build that shows the spinner must not leave old cards or a retry button
  // reachable through the accessors.
  cards_.clear();
  spinnerShown_ = false;
  empty_ = nullptr;
  failure_ = nullptr;
  retry_ = nullptr;
  pull_ = nullptr;

  std::shared_ptr<AiModerationProvider> state = holder();
  // Subscribed here and not in the constructor, because the holder can be found only once the
  // screen sits under its scope. build() runs many times; listening_ keeps it to one subscription,
  // and while there is no holder the next build tries again.
  if (state && !listening_) {
    listening_ = true;
    ui::WidgetLifetime::listen(*this, *state, [this] { body_.markNeedsBuild(); });
  }

  Gtk::Widget* content = nullptr;
  // Loading is tested first, so a reload replaces cards already on screen with the spinner.
  if (state && state->isLoading()) {
    auto* spinner = Gtk::make_managed<ActivitySpinner>(36);
    spinner->get_accessible()->set_name(l10n.curatorLoading());
    ui::addWidgetCss(*spinner, "* { color: " + ui::colors::purple.css() + "; }");
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->start();
    spinnerShown_ = true;
    content = spinner;
  } else if (!state || state->drafts().empty()) {
    // An empty list has two meanings, told apart by loadFailed(). A missing holder is shown as
    // empty, and state is tested first so that loadFailed() is not called on null.
    content = state && state->loadFailed() ? buildFailure(l10n) : buildEmpty(l10n);
  } else {
    // Weak, so the widget does not keep the holder alive. Once a pull has begun, the locked
    // pointer holds it until the load has finished; if the holder is gone, the pull ends at once.
    std::weak_ptr<AiModerationProvider> weak = state;
    pull_ = Gtk::make_managed<ui::PullToRefresh>(
        [weak]() -> async::Task<void> {
          if (auto held = weak.lock()) co_await held->loadDrafts();
        },
        l10n.curatorLoading());
    pull_->scroller().set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    list->set_margin_start(16);
    list->set_margin_end(16);
    list->set_margin_top(16);
    list->set_margin_bottom(16);
    if (state->loadFailed()) {
      // The list held before a failed reload: say it may be stale.
      auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      failure_ = curatorLabel(*line, l10n.curatorLoadFailed(), "label { color: " + ui::colors::red.css() + "; }");
      failure_->set_line_wrap(true);
      retry_ = Gtk::make_managed<Gtk::Button>(l10n.curatorRetry());
      retry_->get_accessible()->set_name(l10n.curatorRetry());
      retry_->signal_clicked().connect([this] { load(); });
      line->pack_end(*retry_, Gtk::PACK_SHRINK);
      list->pack_start(*line, Gtk::PACK_SHRINK);
    }
    const auto& drafts = state->drafts();
    // All slots are made before the loop, so buildCard() fills them in place and cards()[i] stands
    // for the i-th draft. buildCard() reads the draft from its card, so the copy is made before
    // the call.
    cards_.resize(drafts.size());
    for (std::size_t i = 0; i < drafts.size(); ++i) {
      cards_[i].draft = drafts[i];
      list->pack_start(*buildCard(cards_[i], i, l10n), Gtk::PACK_SHRINK);
    }
    pull_->scroller().add(*list);
    content = pull_;
  }
  // One of the three branches has set content, so it is not null here. Giving it all the height
  // lets the spinner and the messages sit in the middle of the page.
  content->set_vexpand(true);
  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  page->pack_start(*content, Gtk::PACK_EXPAND_WIDGET);
  page->show_all();
  return page;
}

// empty_ receives a widget nowhere else, so emptyState() is null while cards, the spinner or a
// failure are shown.
Gtk::Widget* AiCuratorDashboardScreen::buildEmpty(const AppLocalizations& l10n) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_valign(Gtk::ALIGN_CENTER);
  auto* icon = curatorIcon("emblem-ok-symbolic", Gtk::ICON_SIZE_DIALOG, ui::colors::green);
  // The pixel size overrides the named icon size passed above.
  icon->set_pixel_size(64);
  box->pack_start(*icon, Gtk::PACK_SHRINK);
  Gtk::Label* first = curatorLabel(*box, l10n.curatorEmpty(), "label { font-size: larger; font-weight: bold; }");
  // Undoes the left alignment from curatorLabel(), so the line is centred under the icon.
  first->set_xalign(0.5);
  Gtk::Label* second = curatorLabel(*box, l10n.curatorAllReviewed(), "label { opacity: 0.7; }");
  second->set_xalign(0.5);
  empty_ = box;
  return box;
}

// For a failed load with nothing to list. When drafts are still held, build() puts its own failure
// line and retry button above the cards instead, so failure_ and retry_ are set at most once per
// build.
Gtk::Widget* AiCuratorDashboardScreen::buildFailure(const AppLocalizations& l10n) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_valign(Gtk::ALIGN_CENTER);
  auto* icon = curatorIcon("dialog-error-symbolic", Gtk::ICON_SIZE_DIALOG, ui::colors::red);
  icon->set_pixel_size(48);
  box->pack_start(*icon, Gtk::PACK_SHRINK);
  failure_ = curatorLabel(*box, l10n.curatorLoadFailed());
  failure_->set_xalign(0.5);
  failure_->set_line_wrap(true);
  failure_->set_justify(Gtk::JUSTIFY_CENTER);
  retry_ = Gtk::make_managed<Gtk::Button>(l10n.curatorRetry());
  retry_->get_accessible()->set_name(l10n.curatorRetry());
  retry_->set_halign(Gtk::ALIGN_CENTER);
  retry_->signal_clicked().connect([this] { load(); });
  box->pack_start(*retry_, Gtk::PACK_SHRINK);
  return box;
}

// Fills in card and returns its managed frame for the caller to pack. The click handlers capture
// copies of the id, title and draft and not the card itself, because the next build clears cards_.
// position affects just the entrance timing.
Gtk::Widget* AiCuratorDashboardScreen::buildCard(Card& card, std::size_t position, const AppLocalizations& l10n) {
  const std::string id = AiModerationProvider::draftId(card.draft);
  const std::string title = curatorTitle(card.draft);
  // Only the JSON value true counts; the text "true" does not.
  auto hasQuiz = card.draft.find("hasQuiz");
  card.quiz = hasQuiz != card.draft.end() && hasQuiz->is_boolean() && hasQuiz->get<bool>();

  auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  frame->set_name("curator-card");
  ui::addWidgetCss(*frame,
                   "box#curator-card { padding: 16px; border-radius: 12px; background-color: @theme_base_color;"
                   " border: 1px solid alpha(@theme_fg_color, 0.12); }");
  frame->get_accessible()->set_name(title);
  card.widget = frame;

  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* badge = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  badge->set_name("curator-badge");
  ui::addWidgetCss(*badge, "box#curator-badge { padding: 2px 8px; border-radius: 8px; background-color: " +
                               ui::colors::purple.withOpacity(0.12).css() + "; }");
  badge->pack_start(*curatorIcon("applications-science-symbolic", Gtk::ICON_SIZE_MENU, ui::colors::purple),
                    Gtk::PACK_SHRINK);
  curatorLabel(*badge, l10n.curatorBadge(),
               "label { color: " + ui::colors::purple.css() + "; font-weight: bold; font-size: smaller; }");
  top->pack_start(*badge, Gtk::PACK_SHRINK);
  // Without a date no label is made and card.date stays null.
  if (std::optional<std::string> date = curatorDate(card.draft)) {
    card.date = Gtk::make_managed<Gtk::Label>();
    ui::PlainText::set(*card.date, *date);
    ui::addWidgetCss(*card.date, "label { font-size: smaller; opacity: 0.6; }");
    top->pack_end(*card.date, Gtk::PACK_SHRINK);
  }
  frame->pack_start(*top, Gtk::PACK_SHRINK);

  card.title = curatorLabel(*frame, title, "label { font-weight: bold; font-size: larger; }");
  card.title->set_line_wrap(true);

  auto* quizLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  const ui::Color quizColour = card.quiz ? ui::colors::amber : ui::colors::grey;
  quizLine->pack_start(*curatorIcon(card.quiz ? "view-list-bullet-symbolic" : "video-x-generic-symbolic",
                                    Gtk::ICON_SIZE_MENU, quizColour),
                       Gtk::PACK_SHRINK);
  card.quizLine = curatorLabel(*quizLine, card.quiz ? l10n.curatorWithQuiz() : l10n.curatorNoQuiz(),
                               "label { color: " + ui::inkCss(quizColour) + "; }");
  frame->pack_start(*quizLine, Gtk::PACK_SHRINK);
  frame->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  card.reject = Gtk::make_managed<Gtk::Button>(l10n.curatorReject());
  card.reject->set_image_from_icon_name("process-stop-symbolic", Gtk::ICON_SIZE_BUTTON);
  card.reject->set_always_show_image(true);
  // The visible label is the same on all cards, so the accessible name adds the title: for a draft
  // called Intro it ends in ": Intro".
  card.reject->get_accessible()->set_name(std::string(l10n.curatorReject()) + ": " + title);
  // The text is pulled toward the scheme's text colour, so it reads on the card.
  ui::addWidgetCss(*card.reject, "button { color: " + ui::inkCss(ui::colors::red) +
                                     "; border-color: " + ui::colors::red.css() + "; background-image: none; }");
  card.reject->signal_clicked().connect([this, id, title] { showRejectDialog(id, title); });
  card.review = Gtk::make_managed<Gtk::Button>(l10n.curatorReview());
  card.review->set_image_from_icon_name("document-edit-symbolic", Gtk::ICON_SIZE_BUTTON);
  card.review->set_always_show_image(true);
  card.review->get_accessible()->set_name(std::string(l10n.curatorReview()) + ": " + title);
  ui::addWidgetCss(*card.review, "button { background-image: none; background-color: " + ui::colors::purple.css() +
                                     "; color: white; }");
  // The handler owns this copy, so the review page opens with the draft as this card showed it,
  // even if the holder's list has changed since.
  nlohmann::ordered_json copy = card.draft;
  card.review->signal_clicked().connect([this, copy] { openDraftDetail(copy); });
  buttons->pack_start(*card.reject, Gtk::PACK_SHRINK);
  buttons->pack_start(*card.review, Gtk::PACK_SHRINK);
  frame->pack_start(*buttons, Gtk::PACK_SHRINK);

  // The second time grows with the position, so the cards enter one after another: 0 ms for card
  // 0, 60 ms for card 1, 300 ms for card 5. A build makes new cards, so the animation plays again
  // after a reload.
  ui::EntranceAnimation::play(*frame, {ui::EntranceAnimation::Effect::SlideUp, std::chrono::milliseconds(800),
                                       std::chrono::milliseconds(60 * position), 100});
  return frame;
}

}  // namespace quorlen::app
