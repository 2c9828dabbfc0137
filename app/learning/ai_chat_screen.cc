/*
 * Puts together the tutor page: a title bar, a rebuilt body, the question field and a history
 * panel laid over them. Questions go from the field or a suggestion to the provider, whose changes
 * rebuild the body and the history. Since a rebuild makes a new message list, much of the code
 * carries the scroll place over: buildBody notes the old offset and cuts the old handlers,
 * keepListPlace attaches new ones, and onListChanged restores the place or follows the end. The
 * flag followEnd_ links these steps with sending, opening a stored conversation and the learner's
 * own scrolling.
 */
#include "app/learning/ai_chat_screen.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <utility>

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "app/core/controls/activity_spinner.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/feed/video_feed_screen.h"
#include "app/learning/ai_chat_bubble.h"
#include "app/learning/ai_chat_provider.h"
#include "app/learning/ai_tutor_accent.h"
#include "app/learning/learning_date.h"
#include "platform/async/task.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/route.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {

using namespace std::chrono_literals;

constexpr double kChatBubbleWidth = 0.8;
// In microseconds, the unit of the frame clock's time, so the scroll takes 0.3 seconds.
constexpr gint64 kChatScrollUs = 300000;
constexpr int kChatDrawerWidth = 300;

AppConfig chatCurrentConfig() {
  // Without a registered AuthService there is no notifier to read, so the default configuration
  // stands in.
  if (!sl().isRegistered<services::AuthService>()) return AppConfig::defaultConfig();
  return sl().get<services::AuthService>()->configNotifier().value();
}

void chatIconButton(Gtk::Button& button, const char* icon) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button.set_image(*image);
  button.set_always_show_image(true);
  button.set_relief(Gtk::RELIEF_NONE);
}

void chatButtonName(Gtk::Button& button, const char* name) {
  button.set_tooltip_text(name);
  button.get_accessible()->set_name(name);
}

// A build of the page reads the texts of the language above it, and is
// built again when that language changes.
const AppLocalizations& chatTexts(ui::Rebuilder& rebuilder) {
  if (LocalizationScope* scope = LocalizationScope::of(rebuilder)) rebuilder.watch(*scope);
  return LocalizationScope::textsOf(rebuilder);
}

// "dd/MM HH:mm" of a summary: the date as received; a summary without one
// was stamped at decoding, in local time.
std::string chatSummaryDate(const AiChatSessionModel& session) {
  if (auto written = LearningDate::dayMonthTime(session.createdAtText())) return *written;
  // to_time_t takes only the system clock's own time point type, hence the cast to its duration.
  const std::time_t when = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(session.createdAt()));
  std::tm local{};
  localtime_r(&when, &local);
  // The pattern gives 11 characters, such as "05/03 14:07", so 32 bytes leave ample room for them
  // and the terminator.
  char text[32];
  std::strftime(text, sizeof text, "%d/%m %H:%M", &local);
  return text;
}

AiChatBody::Look chatLook(std::function<void(const AiSource&)> openSource, std::function<Gtk::Widget*()> welcome) {
  AiChatBody::Look look;
  // The window's width is ignored: the share is 0.8 throughout, so a window of 1000 pixels allows
  // bubbles of up to 800.
  look.widthRule = [](int) { return kChatBubbleWidth; };
  look.openSource = std::move(openSource);
  look.buildWelcome = std::move(welcome);
  return look;
}

}  // namespace

AiChatScreen::AiChatScreen()
    : column_(Gtk::ORIENTATION_VERTICAL),
      appBar_(Gtk::ORIENTATION_HORIZONTAL, 4),
      chat_(chatLook([this](const AiSource& source) { openSource(source); }, [this] { return buildWelcome(); })),
      composer_("Tire sua dúvida corporativa...", 140, [this] { sendMessage(); }),
      body_([this](ui::Rebuilder& r) { return buildBody(r); }),
      drawer_(Gtk::ORIENTATION_VERTICAL, 8),
      historyList_([this](ui::Rebuilder& r) { return buildHistory(r); }) {
  get_style_context()->add_class("page");
  // Needed for grab_focus() in openHistory, which has no effect on a widget that cannot take the
  // focus.
  set_can_focus(true);
  buildChrome();
  // Must follow buildChrome: applyTexts writes through historyHeading_, which is null until the
  // panel's heading is made there.
  LocalizationScope::applyTexts(*this, [this](const AppLocalizations& l10n) { applyTexts(l10n); });
  column_.show_all();
  show();
}

// The list's handlers and its tick callback capture this without tracking it, so they are cut
// while the members they use still exist.
AiChatScreen::~AiChatScreen() { stopListScroll(); }

void AiChatScreen::applyTexts(const AppLocalizations& l10n) {
  chatButtonName(back_, l10n.chatBack());
  title_.set_text(l10n.chatTitle());
  chatButtonName(historyButton_, l10n.chatHistory());
  chatButtonName(newChat_, l10n.chatNew());
  historyHeading_->set_text(l10n.chatHistory());
  composer_.setTexts(l10n.chatInputHint(), l10n.chatSend());
}

void AiChatScreen::buildChrome() {
  chatIconButton(back_, "go-previous-symbolic");
  ui::Navigator::markBackControl(back_);
  back_.signal_clicked().connect([this] { close(); });
  appBar_.pack_start(back_, Gtk::PACK_SHRINK);
  title_.set_xalign(0);
  ui::addWidgetCss(title_, "label { font-weight: bold; font-size: large; }");
  appBar_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  chatIconButton(historyButton_, "document-open-recent-symbolic");
  historyButton_.signal_clicked().connect([this] { openHistory(); });
  appBar_.pack_start(historyButton_, Gtk::PACK_SHRINK);
  chatIconButton(newChat_, "list-add-symbolic");
  newChat_.signal_clicked().connect([this] { startNewChat(); });
  appBar_.pack_start(newChat_, Gtk::PACK_SHRINK);
  appBar_.set_margin_start(8);
  appBar_.set_margin_end(8);
  appBar_.set_margin_top(6);
  appBar_.set_margin_bottom(6);
  column_.pack_start(appBar_, Gtk::PACK_SHRINK);

  body_.set_vexpand(true);
  column_.pack_start(body_, Gtk::PACK_EXPAND_WIDGET);

  column_.pack_start(composer_, Gtk::PACK_SHRINK);
  add(column_);

  // The history: a side panel over the page; a click beside it closes it.
  ui::addWidgetCss(scrim_, "eventbox { background-color: rgba(0,0,0,0.4); }");
  scrim_.signal_button_press_event().connect([this](GdkEventButton*) {
    closeHistory();
    // True ends the handling of the press here, so it does not travel on to the widgets that
    // contain the panel.
    return true;
  });
  add_overlay(scrim_);
  drawer_.set_halign(Gtk::ALIGN_START);
  drawer_.set_size_request(kChatDrawerWidth, -1);
  ui::addWidgetCss(drawer_, "box { background-color: @theme_bg_color; padding: 12px; }");
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("user-available-symbolic", Gtk::ICON_SIZE_BUTTON);
  heading->pack_start(*icon, Gtk::PACK_SHRINK);
  historyHeading_ = AiChatBody::label("", "label { font-weight: bold; }");
  heading->pack_start(*historyHeading_, Gtk::PACK_SHRINK);
  drawer_.pack_start(*heading, Gtk::PACK_SHRINK);
  auto* divider = Gtk::make_managed<Gtk::Separator>();
  drawer_.pack_start(*divider, Gtk::PACK_SHRINK);
  historyList_.set_vexpand(true);
  drawer_.pack_start(historyList_, Gtk::PACK_EXPAND_WIDGET);
  // Added after the scrim and so stacked above it: clicks on the panel reach its rows, and only
  // those beside it reach the scrim.
  add_overlay(drawer_);
  // Showing the panel later does not show its children, and a show_all from outside stops at it,
  // so they are made visible now.
  heading->show_all();
  divider->show();
  historyList_.show();
  // Shown only while open, whatever shows the page.
  scrim_.set_no_show_all(true);
  drawer_.set_no_show_all(true);
}

// Looked up on each use rather than stored. The result is null when no provider is found, which
// callers have to test.
AiChatProvider* AiChatScreen::holder() { return ui::StateScope::maybeRead<AiChatProvider>(*this); }

void AiChatScreen::on_map() {
  Gtk::Overlay::on_map();
  ui::Route* route = ui::Route::of(*this);
  // Worked out at every mapping, unlike the steps below, which opened_ limits to the first one.
  back_.set_visible(route && !route->isFirst());
  if (opened_) return;
  opened_ = true;
  // After the first frame: every visit starts a new conversation.
  add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
    if (AiChatProvider* chat = holder()) {
      // The new conversation started next bumps only the provider's conversation_, not its
      // session_, so the reply to this fetch is still accepted.
      async::detach(chat->fetchSessions());
      chat->startNewSession();
    }
    // False removes the callback after its single run.
    return false;
  });
}

bool AiChatScreen::on_key_press_event(GdkEventKey* event) {
  // Escape is consumed only while the panel is open; otherwise it passes on to the usual handling.
  if (event->keyval == GDK_KEY_Escape && historyOpen()) {
    closeHistory();
    return true;
  }
  return Gtk::Overlay::on_key_press_event(event);
}

void AiChatScreen::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Overlay::on_size_allocate(allocation);
  // The bubbles' widths follow the window's.
  if (allocation.get_width() == lastWidth_) return;
  lastWidth_ = allocation.get_width();
  // Put off until idle because a resize should not be queued in the middle of an allocation. The
  // allocation that follows has the same width and stops at the test above, so this does not loop.
  Glib::signal_idle().connect_once(lifetime_.wrap([this] {
    for (AiChatBubble* bubble : chat_.bubbles()) bubble->queue_resize();
  }));
}

std::string AiChatScreen::inputText() const { return composer_.text(); }

void AiChatScreen::sendMessage() {
  std::string text = text::trimBlanks(inputText());
  if (text.empty()) return;
  composer_.clear();
  send(std::move(text));
}

void AiChatScreen::send(std::string text) {
  AiChatProvider* chat = holder();
  if (!chat) return;
  AiChatBody::send(*chat, std::move(text), lifetime_.wrap([this] { scrollToBottom(); }));
  // Scrolling waits for idle so that the question's own change has been notified first. The
  // callback passed above asks for the same scroll again, which does no harm, as a scroll under
  // way is simply kept.
  Glib::signal_idle().connect_once(lifetime_.wrap([this] { scrollToBottom(); }));
}

void AiChatScreen::startNewChat() {
  if (AiChatProvider* chat = holder()) chat->startNewSession();
  ui::SnackBar::show(*this, LocalizationScope::textsOf(*this).chatNewStarted(), std::nullopt, 1000ms);
}

void AiChatScreen::openHistory() {
  historyList_.markNeedsBuild();
  scrim_.show();
  drawer_.show();
  // Takes the focus from the question field, so that keys pressed while the panel is open reach
  // the page.
  grab_focus();
}

void AiChatScreen::closeHistory() {
  scrim_.hide();
  drawer_.hide();
}

void AiChatScreen::scrollToBottom() {
  followEnd_ = true;
  // A rebuild on its way scrolls the list it makes.
  if (messageList() && !body_.rebuildPending()) animateToEnd();
}

// Expects a list to exist and stopListScroll to have run, since the two connections are
// overwritten here and an old one could no longer be cut. Without an offset the new list starts at
// its top until followEnd_ moves it.
void AiChatScreen::keepListPlace(std::optional<double> offset) {
  pendingOffset_ = offset;
  Glib::RefPtr<Gtk::Adjustment> adjustment = messageList()->get_vadjustment();
  listChanged_ = adjustment->signal_changed().connect([this] { onListChanged(); });
  listMoved_ = adjustment->signal_value_changed().connect([this] { onListMoved(); });
}

void AiChatScreen::onListChanged() {
  if (!messageList()) return;
  Glib::RefPtr<Gtk::Adjustment> adjustment = messageList()->get_vadjustment();
  // Content shorter than the view would give a negative end, so it is held at zero.
  const double end = std::max(0.0, adjustment->get_upper() - adjustment->get_page_size());
  // The new list starts where the one before stood, once it is as tall.
  if (pendingOffset_) {
    // A new list gains its height in steps. With an old place of 500 and an end of only 300 so
    // far, the list goes to 300 and the offset stays pending; once the end is 800 it goes to 500
    // and the offset is dropped.
    setListValue(std::min(*pendingOffset_, end));
    if (*pendingOffset_ <= end) pendingOffset_.reset();
  }
  // The half pixel absorbs rounding, so a list already at its end does not start another scroll.
  if (followEnd_ && adjustment->get_value() < end - 0.5) animateToEnd();
}

void AiChatScreen::onListMoved() {
  // Moves made through setListValue are not the learner's and must not change followEnd_.
  if (settingListValue_ || !messageList()) return;
  // The learner scrolled: away from the end the list stays where it is put.
  Glib::RefPtr<Gtk::Adjustment> adjustment = messageList()->get_vadjustment();
  pendingOffset_.reset();
  // One pixel of slack counts as the end. With an upper bound of 1000 and a page of 400 the end is
  // 600: at 599 the list goes on following, at 598 it stops.
  followEnd_ = adjustment->get_value() >= adjustment->get_upper() - adjustment->get_page_size() - 1;
  if (!followEnd_ && scrollTick_) {
    messageList()->remove_tick_callback(scrollTick_);
    scrollTick_ = 0;
  }
}

void AiChatScreen::animateToEnd() {
  if (!messageList()) return;
  Glib::RefPtr<Gtk::Adjustment> adjustment = messageList()->get_vadjustment();
  // With animations off the list jumps to the end in one step, and no tick callback is left to
  // clean up.
  if (!ui::EntranceAnimation::enabled()) {
    setListValue(adjustment->get_upper() - adjustment->get_page_size());
    return;
  }
  // A scroll under way follows the end as it grows.
  if (scrollTick_) return;
  scrollFrom_ = adjustment->get_value();
  // Marks the start as not yet known. The first frame fills it in, so the time before that frame
  // is not counted as progress.
  scrollStartUs_ = -1;
  scrollTick_ = messageList()->add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    if (scrollStartUs_ < 0) scrollStartUs_ = now;
    const double t = std::min(1.0, double(now - scrollStartUs_) / double(kChatScrollUs));
    Glib::RefPtr<Gtk::Adjustment> adjustment = messageList()->get_vadjustment();
    // The end plus 100 pixels, which the adjustment holds at its end.
    const double target = adjustment->get_upper() - adjustment->get_page_size() + 100;
    // Fast at first, then slowing. From 200 with an end of 600 the target is 700: halfway through,
    // eased is 0.875 and the value 637.5, which the adjustment holds at 600. The end is thus
    // reached before the time is up.
    const double eased = 1 - std::pow(1 - t, 3);
    setListValue(scrollFrom_ + (target - scrollFrom_) * eased);
    if (t < 1) return true;
    // Cleared before the callback removes itself by returning false, so that a later call can
    // start a new scroll and nothing tries to remove a finished one.
    scrollTick_ = 0;
    return false;
  });
}

void AiChatScreen::setListValue(double value) {
  // The adjustment emits its change signal inside set_value, so the flag needs to be up only
  // around that call.
  settingListValue_ = true;
  messageList()->get_vadjustment()->set_value(value);
  settingListValue_ = false;
}

// Has to run while the list it was started on is still the current one, because the tick id is
// valid only for that widget. The pending offset and followEnd_ are left alone, as the next list
// takes them over.
void AiChatScreen::stopListScroll() {
  listChanged_.disconnect();
  listMoved_.disconnect();
  if (messageList() && scrollTick_) messageList()->remove_tick_callback(scrollTick_);
  scrollTick_ = 0;
}

void AiChatScreen::openSource(const AiSource& source) {
  ui::Navigator* navigator = ui::Navigator::of(*this);
  if (!navigator) return;
  VideoFeedScreen::Params params;
  params.config = chatCurrentConfig();
  params.initialFeedType = std::string("Descobrir");
  params.targetVideoId = source.videoId();
  // Whole seconds only: a passage at 83.7 starts at 83.
  params.startAtSeconds = static_cast<int>(source.timestampInVideo());
  ui::RouteSettings settings;
  settings.name = "VideoFeedScreen";
  navigator->push(std::make_unique<VideoFeedScreen>(std::move(params), VideoFeedScreen::Environment{}),
                  std::move(settings));
}

void AiChatScreen::close() {
  ui::Route* route = ui::Route::of(*this);
  // The first route has nothing beneath it to return to; on_map hides the back button by the same
  // test.
  if (route && route->isActive() && route->isCurrent() && !route->isFirst()) route->navigator()->pop();
}

std::unique_ptr<Gtk::Widget> AiChatScreen::buildBody(ui::Rebuilder& rebuilder) {
  // Where the list stood, for the one this build makes (a list replaced
  // before it was laid out passes on the place it was to take).
  std::optional<double> listOffset;
  if (Gtk::ScrolledWindow* list = messageList())
    listOffset = pendingOffset_ ? *pendingOffset_ : list->get_vadjustment()->get_value();
  stopListScroll();
  // These pointers belong to the page about to be replaced and would dangle; buildWelcome fills
  // the vector again if the welcome is shown.
  suggestions_.clear();

  AiChatProvider* chat = AiChatBody::watch(rebuilder);
  const AppLocalizations& l10n = chatTexts(rebuilder);
  chat_.setTexts(l10n.chatTyping(), l10n.chatSources());
  const ui::Color accent = AiTutorAccent::current();
  composer_.update(accent, chat && chat->isTyping());
  std::unique_ptr<Gtk::Box> page = chat_.build(chat, accent);
  if (chat_.shown() == Body::Messages) {
    // A conversation opened shows its newest message, and the typing row
    // comes into view.
    const bool reopened = chat->currentSessionId() != listSession_ || chat->messages().size() < listCount_;
    // In other cases followEnd_ keeps its value, so an answer does not pull down a learner who has
    // scrolled up.
    if (!listOffset || reopened || chat->isTyping()) followEnd_ = true;
    listSession_ = chat->currentSessionId();
    listCount_ = chat->messages().size();
    keepListPlace(listOffset);
  }
  return page;
}

Gtk::Widget* AiChatScreen::buildWelcome() {
  const AppLocalizations& l10n = LocalizationScope::textsOf(*this);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_margin_start(24);
  column->set_margin_end(24);
  column->set_margin_top(24);
  column->set_margin_bottom(24);
  const ui::Color accent = AiTutorAccent::current();
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("face-smile-big-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon->set_pixel_size(48);
  icon->set_halign(Gtk::ALIGN_CENTER);
  // The radius is cut down to what fits, so equal padding around the square icon gives a circle.
  ui::addWidgetCss(*icon, "image { padding: 20px; border-radius: 999px; color: " + accent.css() +
                              "; background-color: " + accent.withOpacity(0.15).css() + "; }");
  column->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* heading = AiChatBody::label(l10n.chatWelcomeHeading(), "label { font-weight: bold; font-size: x-large; }");
  heading->set_justify(Gtk::JUSTIFY_CENTER);
  column->pack_start(*heading, Gtk::PACK_SHRINK);
  auto* text = AiChatBody::label(l10n.chatWelcomeText(), "label { opacity: 0.8; }");
  text->set_justify(Gtk::JUSTIFY_CENTER);
  column->pack_start(*text, Gtk::PACK_SHRINK);
  auto* suggested = AiChatBody::label(l10n.chatSuggested(), "label { font-weight: bold; }");
  suggested->set_xalign(0);
  column->pack_start(*suggested, Gtk::PACK_SHRINK);
  for (const char* suggestion : kSuggestions) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    auto* label = AiChatBody::label(suggestion);
    label->set_xalign(0);
    button->add(*label);
    button->set_hexpand(true);
    button->get_accessible()->set_name(suggestion);
    button->signal_clicked().connect([this, text = std::string(suggestion)] {
      // The suggestion replaces any draft in the field and then takes the same way as a typed
      // question, including the trimming and the clearing.
      composer_.input().get_buffer()->set_text(text);
      sendMessage();
    });
    column->pack_start(*button, Gtk::PACK_SHRINK);
    suggestions_.push_back(button);
  }
  scroller->add(*column);
  return scroller;
}

std::unique_ptr<Gtk::Widget> AiChatScreen::buildHistory(ui::Rebuilder& rebuilder) {
  // The buttons belong to the list being replaced, so the pointers are dropped before new rows are
  // made.
  historyRows_.clear();
  AiChatProvider* chat = AiChatBody::watch(rebuilder);
  const AppLocalizations& l10n = chatTexts(rebuilder);
  auto scroller = std::make_unique<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  if (!chat || chat->sessions().empty()) {
    auto* none = AiChatBody::label(l10n.chatNoHistory(), "label { opacity: 0.7; }");
    none->set_margin_top(16);
    rows->pack_start(*none, Gtk::PACK_SHRINK);
  } else {
    for (const AiChatSessionModel& session : chat->sessions()) {
      // An empty id equals no string, so a conversation without a name highlights no row.
      const bool selected = chat->currentSessionId() == session.id();
      auto* row = Gtk::make_managed<Gtk::Button>();
      row->set_relief(Gtk::RELIEF_NONE);
      auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
      const std::string title = session.lastSnippet().empty() ? l10n.chatUntitled() : session.lastSnippet();
      auto* titleLabel = Gtk::make_managed<Gtk::Label>();
      ui::PlainText::set(*titleLabel, title);
      titleLabel->set_xalign(0);
      ui::ShortenedText::ellipsize(*titleLabel);
      titleLabel->set_single_line_mode(true);
      if (selected) ui::addWidgetCss(*titleLabel, "label { font-weight: bold; }");
      lines->pack_start(*titleLabel, Gtk::PACK_SHRINK);
      const std::string date = chatSummaryDate(session);
      auto* dateLabel = AiChatBody::label(date, "label { font-size: small; opacity: 0.7; }");
      dateLabel->set_xalign(0);
      lines->pack_start(*dateLabel, Gtk::PACK_SHRINK);
      row->add(*lines);
      // The button holds a box of two labels rather than a text of its own, so its spoken name is
      // put together here.
      row->get_accessible()->set_name(title + ", " + date);
      if (selected) ui::addWidgetCss(*row, "button { background-color: rgba(127,127,127,0.15); }");
      // The id is copied because session refers into the provider's vector, which a refresh of the
      // summaries replaces while the row may still be on screen.
      row->signal_clicked().connect([this, id = session.id()] {
        // Set before the load, so that the list made for the stored conversation goes to its
        // newest message even if the learner had scrolled up in the former one.
        followEnd_ = true;
        if (AiChatProvider* current = holder()) async::detach(current->loadSession(id));
        closeHistory();
      });
      rows->pack_start(*row, Gtk::PACK_SHRINK);
      historyRows_.push_back(row);
    }
  }
  scroller->add(*rows);
  scroller->show_all();
  return scroller;
}

}  // namespace quorlen::app
