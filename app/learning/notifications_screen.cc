/*
 * Loads the signed-in user's notifications, shows them as rows and marks them read one by one or
 * all together. State changes go into the fields first and then ask body_ for a rebuild; build
 * draws whatever the fields say. Replies arrive later, so each carries the generation of the list
 * it was meant for, and a new fetch raises that number to make older replies void. A single tap
 * changes the row at once and is undone on failure, while marking all waits for the backend to
 * accept. The fetch belongs to the page's tasks; mark requests are detached and go on after it
 * closes.
 */
#include "app/learning/notifications_screen.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include <atkmm/object.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include "app/account/login_screen.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/controls/app_network_image.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/http/client.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "platform/http/url.h"
#include "platform/log/log.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/route.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {

// What is needed to undo one tapped row: the record as it was, its position, and the two counters
// as they stood at the tap. If either counter has moved since, the undo no longer applies.
struct NotificationsScreen::Mark {
  std::uint64_t generation = 0;
  std::uint64_t markAllCount = 0;
  std::size_t index = 0;
  NotificationRecord before;
};

namespace {

constexpr int kNotificationAvatar = 40;
// The row's CSS repeats this size as min-width and min-height, so the two have to change together.
constexpr int kNotificationDot = 10;
// Shown when no language set is installed above the page.
constexpr const char* kNotificationsSignedOutPt = "Faça login para ver suas notificações.";

void nameNotificationControl(Gtk::Widget& widget, const std::string& name) { widget.get_accessible()->set_name(name); }

Gtk::Label* notificationLabel(std::string_view text) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  return label;
}

// Gives null when no session service is registered, which callers treat as nobody signed in.
std::shared_ptr<services::AuthService> notificationSession() {
  return sl().isRegistered<services::AuthService>() ? sl().get<services::AuthService>() : nullptr;
}

// The signed-in user's bearer token headers, or none when nobody is signed in.
std::optional<http::Headers> notificationHeaders() {
  auto auth = notificationSession();
  // The API service is checked here too, so code that got headers from this function can go on to
  // ask the locator for that service.
  if (!auth || !auth->isAuthenticated() || !sl().isRegistered<services::ApiService>()) return std::nullopt;
  return sl().get<services::ApiService>()->getHeaders(auth->getToken());
}

// Does not check the registration itself; call it after notificationHeaders has returned a value.
std::string notificationBaseUrl() { return sl().get<services::ApiService>()->baseUrl(); }

// The reply's status, or 0 when no reply came (logged after `failure`).
async::Task<int> sendNotificationRequest(std::string method, std::string url, http::Headers headers,
                                         std::string failure) {
  try {
    // The arguments are taken by value because the coroutine outlives the call that started it;
    // references to the caller's strings could dangle during the wait.
    http::Request request(std::move(method), std::move(url));
    request.headers = std::move(headers);
    // Lives in the coroutine's frame, so it stays alive while the send is pending.
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    co_return reply.status();
  } catch (const std::exception& e) {
    // Failures end here as a log line and the value 0, so those who await this need no handler of
    // their own for a failed send.
    log::debug(failure + e.what());
  }
  co_return 0;
}

Gtk::Widget* notificationCircle(const char* icon, ui::Color background, ui::Color foreground) {
  auto* circle = Gtk::make_managed<Gtk::EventBox>();
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  image->set_size_request(kNotificationAvatar, kNotificationAvatar);
  circle->add(*image);
  circle->set_valign(Gtk::ALIGN_CENTER);
  // The radius is far larger than half the widget, and CSS scales it down to fit, which makes the
  // square a circle.
  ui::addWidgetCss(*circle, "* { border-radius: 9999px; background-color: " + background.css() +
                                "; color: " + foreground.css() + "; }");
  return circle;
}

}  // namespace

// body_ gets a callback that runs build on this page, so build can draw from the page's fields
// whenever a rebuild is due. The first fetch comes last, once the widgets are in place and the
// session listener is set.
NotificationsScreen::NotificationsScreen(AppConfig config, async::Clock& clock)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      config_(std::move(config)),
      clock_(clock),
      body_([this](ui::Rebuilder& rebuilder) { return build(rebuilder); }) {
  get_style_context()->add_class("page");
  get_style_context()->add_class("notifications-screen");
  body_.set_vexpand(true);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  if (auto auth = notificationSession()) {
    ui::WidgetLifetime::listen(*this, auth->sessionChanges(), [this] { onSessionChanged(); });
  }
  fetchNotifications();
}

// Cancels the fetch that may be running. Mark requests are not in tasks_; they finish by
// themselves and find through the lifetime token that the page is gone.
NotificationsScreen::~NotificationsScreen() { tasks_.cancelAll(); }

// Empty when there is no session service or no current user.
std::string NotificationsScreen::userId() const {
  auto auth = notificationSession();
  return auth && auth->currentUser() ? auth->currentUser()->id() : std::string();
}

bool NotificationsScreen::open() const { return ui::WidgetLifetime::pageShown(*this); }

bool NotificationsScreen::isRead(std::size_t index) const {
  // An index past the end counts as unread instead of reading outside the list.
  return index < records_.size() && records_[index].isReadBy(userId());
}

// ---- Reading the list ---------------------------------------------------------

void NotificationsScreen::fetchNotifications() {
  // Raised before anything else changes, so a reply still on its way for the former list no longer
  // matches and is dropped.
  ++generation_;
  // Emptied at once, not when the reply comes: the old rows disappear during loading, and build
  // then leaves out the button that marks all.
  records_.clear();
  failed_ = false;
  std::optional<http::Headers> headers = notificationHeaders();
  signedIn_ = headers.has_value();
  // Loading begins only with headers at hand. Without them no request is sent, and build goes to
  // the empty view with its login button.
  loading_ = signedIn_;
  body_.markNeedsBuild();
  if (signedIn_) tasks_.spawn(runFetch(generation_));
}

async::Task<void> NotificationsScreen::runFetch(std::uint64_t generation) {
  std::optional<http::Headers> headers = notificationHeaders();
  if (!headers) co_return;
  std::string url = notificationBaseUrl() + "/notifications";
  bool ok = false;
  nlohmann::json list;
  try {
    http::Request request("GET", std::move(url));
    request.headers = std::move(*headers);
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    // Any other status leaves ok false without an exception, so it shows the failure view but
    // writes no log line.
    if (reply.status() == 200) {
      list = reply.json();
      // Thrown to join the path of a body that cannot be parsed: both are logged below and end in
      // the failure view.
      if (!list.is_array()) throw std::runtime_error("the reply is not a list");
      ok = true;
    }
  } catch (const std::exception& e) {
    log::debug(std::string("Erro ao carregar notificações: ") + e.what());
  }
  // Comes before any field is touched. If fetch 1 answers after fetch 2 has started, 1 differs
  // from 2 and the late list is discarded, leaving loading_ to the newer fetch.
  if (generation != generation_ || !open()) co_return;
  loading_ = false;
  failed_ = !ok;
  if (ok) {
    // Each entry is moved in whatever its JSON type; NotificationRecord copes with entries that
    // are not objects, so one odd entry does not fail the whole list.
    for (nlohmann::json& record : list) records_.emplace_back(std::move(record));
  }
  body_.markNeedsBuild();
}

void NotificationsScreen::retry() {
  // Acts only on a finished, failed load, so a second click during the new attempt does not start
  // another.
  if (loading_ || !failed_) return;
  fetchNotifications();
}

void NotificationsScreen::onSessionChanged() {
  // The list belongs to the former user: read the new session's own.
  fetchNotifications();
}

// ---- Marking read ---------------------------------------------------------------

void NotificationsScreen::tapRow(std::size_t index) {
  // The index was captured when the row was built, and the list may have been emptied or replaced
  // since.
  if (index >= records_.size()) return;
  NotificationRecord& record = records_[index];
  const std::string user = userId();
  // A row already read sends nothing, so repeated taps cost no request.
  if (record.isReadBy(user)) return;
  std::optional<std::string> id = record.id();
  std::optional<http::Headers> headers = notificationHeaders();
  // Without an id there is nothing the backend could confirm.
  if (!id || !headers) return;

  // Must come before markReadBy: the mark copies the record in its unread form, and that copy is
  // what a failed request puts back.
  Mark mark{generation_, markAllCount_, index, record};
  record.markReadBy(user);
  // The row turns read before the request has been answered; finishMark reverses this if the
  // backend refuses.
  body_.markNeedsBuild();

  // The id is encoded as one path segment, so a slash or a question mark inside it cannot change
  // the path.
  std::string url =
      sl().get<services::ApiService>()->notificationsUrl() + "/" + http::Url::encodeSegment(*id) + "/read";
  async::Task<int> sending =
      sendNotificationRequest("PATCH", std::move(url), std::move(*headers), "Erro ao marcar como lida: ");
  // Not the page's task: closing the page must not take the request back.
  async::detach(awaitMark(std::move(sending), lifetime_.weak(), this, std::move(mark)));
}

// Works through self instead of this because the page may be destroyed during the wait. self is a
// plain pointer and may be used only after page.alive() has said yes.
async::Task<void> NotificationsScreen::awaitMark(async::Task<int> sending, async::LifetimeToken::Weak page,
                                                 NotificationsScreen* self, Mark mark) {
  const int status = co_await sending;
  const bool accepted = status >= 200 && status < 300;
  // Status 0 is left out because sendNotificationRequest has already logged that failure.
  if (status != 0 && !accepted) log::debug("Erro ao marcar como lida: status " + std::to_string(status));
  if (page.alive()) self->finishMark(mark, accepted);
}

void NotificationsScreen::finishMark(const Mark& mark, bool accepted) {
  // A changed generation means the index may point at another list's record. A changed
  // markAllCount means all rows were marked with the backend's consent after this tap, so
  // restoring the old state would wrongly turn one back to unread.
  if (accepted || !open() || mark.generation != generation_ || mark.markAllCount != markAllCount_) return;
  if (mark.index >= records_.size()) return;
  records_[mark.index].restoreReadState(mark.before);
  body_.markNeedsBuild();
}

void NotificationsScreen::markAllAsRead() {
  // Clicks while the request runs send nothing more.
  if (markingAll_) return;
  std::optional<http::Headers> headers = notificationHeaders();
  // Returns before the flag is set. Set earlier, it would stay true with no request to clear it,
  // and the button would stop working.
  if (!headers || records_.empty()) return;
  markingAll_ = true;
  std::string url = notificationBaseUrl() + "/notifications/read-all";
  // Unlike a tap on one row, nothing changes on screen yet; the records are marked in
  // finishMarkAll once the reply is in.
  async::Task<int> sending =
      sendNotificationRequest("POST", std::move(url), std::move(*headers), "Erro ao marcar todas como lidas: ");
  async::detach(awaitMarkAll(std::move(sending), lifetime_.weak(), this, generation_));
}

// As in awaitMark, self is touched only while the page is alive.
async::Task<void> NotificationsScreen::awaitMarkAll(async::Task<int> sending, async::LifetimeToken::Weak page,
                                                    NotificationsScreen* self, std::uint64_t generation) {
  const int status = co_await sending;
  if (!page.alive()) co_return;
  // Cleared whatever the status and even if the list has changed meanwhile, so the button works
  // again after a failure.
  self->markingAll_ = false;
  self->finishMarkAll(generation, status == 200);
}

void NotificationsScreen::finishMarkAll(std::uint64_t generation, bool accepted) {
  // Here 200 alone counts as accepted, whereas a single mark takes any status from 200 to 299. A
  // refusal leaves the rows as they were and shows no message.
  if (!accepted || !open() || generation != generation_) return;
  // Makes taps still waiting for their reply give up their undo: a tap made at count 0 that fails
  // after this finds 1 and leaves the row read.
  ++markAllCount_;
  const std::string user = userId();
  for (NotificationRecord& record : records_) record.markReadBy(user);
  body_.markNeedsBuild();
  const AppLocalizations* l10n = AppLocalizations::of(*this);
  const AppLocalizations& texts = l10n ? *l10n : lookupAppLocalizations(Locale("pt"));
  ui::SnackBar::show(*this, texts.notifMarkedAll());
}

void NotificationsScreen::openLogin() {
  ui::Navigator* navigator = ui::Navigator::of(*this);
  if (!navigator || !open()) return;
  // Replaces the route instead of pushing on top of it, so going back from the login page does not
  // return here.
  navigator->replace(std::make_unique<LoginScreen>(config_));
}

// ---- Layout -----------------------------------------------------------------------

std::unique_ptr<Gtk::Widget> NotificationsScreen::build(ui::Rebuilder& rebuilder) {
  // Watching is done only with a scope above the page; without one the Portuguese set is used and
  // no watch is registered.
  const AppLocalizations* installed = LocalizationScope::of(*this) ? &AppLocalizations::watch(rebuilder) : nullptr;
  const AppLocalizations& texts = installed ? *installed : lookupAppLocalizations(Locale("pt"));
  // These pointers refer to widgets of the previous build, which the new tree replaces. They are
  // reset first, because each branch below sets only those it creates.
  rows_.clear();
  empty_ = nullptr;
  login_ = nullptr;
  failure_ = nullptr;
  retry_ = nullptr;
  spinnerShown_ = false;

  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  page->pack_start(*buildAppBar(texts), Gtk::PACK_SHRINK);
  Gtk::Widget* content = nullptr;
  // The order matters. A fetch empties the list, so records_ is also empty while loading and after
  // a failure; testing it earlier would show "no notifications" in both cases.
  if (loading_) {
    auto* spinner = Gtk::make_managed<ActivitySpinner>(36);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->start();
    spinnerShown_ = true;
    content = spinner;
  } else if (failed_) {
    content = buildFailure(texts);
  } else if (records_.empty()) {
    content = buildEmpty(installed, texts);
  } else {
    content = buildList(texts);
  }
  content->set_vexpand(true);
  page->pack_start(*content, Gtk::PACK_EXPAND_WIDGET);
  // Widgets made inside a Gtk::Box start hidden, and show_all makes the whole new tree visible in
  // one call.
  page->show_all();
  return page;
}

Gtk::Widget* NotificationsScreen::buildAppBar(const AppLocalizations& texts) {
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  bar->set_margin_start(4);
  bar->set_margin_end(8);
  bar->set_margin_top(4);
  bar->set_margin_bottom(4);

  back_ = Gtk::make_managed<Gtk::Button>();
  back_->set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  ui::Navigator::markBackControl(*back_);
  back_->set_relief(Gtk::RELIEF_NONE);
  back_->set_tooltip_text(texts.notifBack());
  nameNotificationControl(*back_, texts.notifBack());
  back_->signal_clicked().connect([this] {
    // The route is looked up at the click, since the page may sit in another place, or in none,
    // than when the button was built.
    if (ui::Route* route = ui::Route::of(*this)) route->leave();
  });
  bar->pack_start(*back_, Gtk::PACK_SHRINK);

  title_ = notificationLabel(texts.notifTitle());
  title_->set_xalign(0);
  ui::ShortenedText::ellipsize(*title_);
  ui::addWidgetCss(*title_, "label { font-weight: bold; font-size: larger; }");
  bar->pack_start(*title_, Gtk::PACK_EXPAND_WIDGET);

  markAll_ = nullptr;
  // The button exists only alongside rows, so it is missing while loading, after a failure and on
  // an empty list; markAll_ is null then.
  if (!records_.empty()) {
    markAll_ = Gtk::make_managed<Gtk::Button>(texts.notifMarkAll());
    markAll_->set_relief(Gtk::RELIEF_NONE);
    nameNotificationControl(*markAll_, texts.notifMarkAll());
    markAll_->signal_clicked().connect([this] { markAllAsRead(); });
    bar->pack_start(*markAll_, Gtk::PACK_SHRINK);
  }
  return bar;
}

// Serves two cases told apart by signedIn_: a signed-in user with no notifications, and nobody
// signed in, which adds the login button. A null installed set makes the signed-out text come from
// the constant above.
Gtk::Widget* NotificationsScreen::buildEmpty(const AppLocalizations* installed, const AppLocalizations& texts) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_valign(Gtk::ALIGN_CENTER);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(signedIn_ ? "preferences-system-notifications-symbolic" : "system-lock-screen-symbolic",
                           Gtk::ICON_SIZE_DIALOG);
  icon->set_opacity(0.5);
  box->pack_start(*icon, Gtk::PACK_SHRINK);
  std::string text = signedIn_
                         ? texts.notifEmpty()
                         : (installed ? std::string(installed->loginToSeeNotifications()) : kNotificationsSignedOutPt);
  empty_ = notificationLabel(text);
  empty_->set_line_wrap(true);
  empty_->set_justify(Gtk::JUSTIFY_CENTER);
  box->pack_start(*empty_, Gtk::PACK_SHRINK);
  if (!signedIn_) {
    login_ = Gtk::make_managed<Gtk::Button>(texts.notifGoToLogin());
    login_->set_halign(Gtk::ALIGN_CENTER);
    nameNotificationControl(*login_, texts.notifGoToLogin());
    login_->signal_clicked().connect([this] { openLogin(); });
    box->pack_start(*login_, Gtk::PACK_SHRINK);
  }
  return box;
}

// Shown after any failed load. The button goes through retry, which starts a whole new fetch with
// a new generation.
Gtk::Widget* NotificationsScreen::buildFailure(const AppLocalizations& texts) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_valign(Gtk::ALIGN_CENTER);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon->set_opacity(0.5);
  box->pack_start(*icon, Gtk::PACK_SHRINK);
  failure_ = notificationLabel(texts.notifLoadFailed());
  failure_->set_line_wrap(true);
  failure_->set_justify(Gtk::JUSTIFY_CENTER);
  box->pack_start(*failure_, Gtk::PACK_SHRINK);
  retry_ = Gtk::make_managed<Gtk::Button>(texts.notifRetry());
  retry_->set_halign(Gtk::ALIGN_CENTER);
  nameNotificationControl(*retry_, texts.notifRetry());
  retry_->signal_clicked().connect([this] { retry(); });
  box->pack_start(*retry_, Gtk::PACK_SHRINK);
  return box;
}

Gtk::Widget* NotificationsScreen::buildList(const AppLocalizations& texts) {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // With no sideways scrolling the rows are held to the page's width, so the wrapped titles break
  // into lines instead of widening the list.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  const std::string user = userId();
  // Taken once for the whole list, so all ages in one build are measured from the same moment.
  // They do not advance until the next build.
  const auto now = clock_.wallNow();
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const NotificationRecord& record = records_[i];
    if (i > 0) list->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    const bool read = record.isReadBy(user);
    const std::string sentence = record.sentence(texts);
    Row row;
    row.button = Gtk::make_managed<Gtk::Button>();
    row.button->set_relief(Gtk::RELIEF_NONE);
    // The button holds a box rather than a text, so the sentence is given to assistive tools by
    // hand.
    nameNotificationControl(*row.button, sentence);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    line->set_border_width(6);

    // Tested before the picture: a deadline reminder gets the alarm icon even when its record has
    // a sender with a picture. The plain avatar is for the rest without one.
    if (record.type() == "deadline_reminder") {
      row.leading = notificationCircle("alarm-symbolic", ui::colors::amber, ui::Color(0xFFFFFFFF));
    } else if (std::optional<std::string> picture = record.senderPicture()) {
      row.leading = Gtk::make_managed<AppNetworkImage>(*picture, kNotificationAvatar, kNotificationAvatar,
                                                       "avatar-default-symbolic", kNotificationAvatar / 2.0);
      row.leading->set_valign(Gtk::ALIGN_CENTER);
    } else {
      row.leading = notificationCircle("avatar-default-symbolic", ui::Color(0x33808080), ui::Color(0xFF9E9E9E));
    }
    line->pack_start(*row.leading, Gtk::PACK_SHRINK);

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    column->set_valign(Gtk::ALIGN_CENTER);
    row.title = notificationLabel(sentence);
    row.title->set_xalign(0);
    row.title->set_line_wrap(true);
    // Read state shows in three ways that must agree: bold or normal weight, the fading on the
    // next line, and the dot further down. All three use the same value, read once per row.
    ui::addWidgetCss(*row.title, read ? "label { font-weight: normal; }" : "label { font-weight: bold; }");
    if (read) row.title->set_opacity(0.6);
    column->pack_start(*row.title, Gtk::PACK_SHRINK);
    // A record without a readable date gets no age label at all, and row.age is not assigned.
    if (std::optional<std::string> age = record.age(now)) {
      row.age = notificationLabel(*age);
      row.age->set_xalign(0);
      row.age->set_opacity(0.5);
      ui::addWidgetCss(*row.age, "label { font-size: smaller; }");
      column->pack_start(*row.age, Gtk::PACK_SHRINK);
    }
    line->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);

    if (!read) {
      auto* dot = Gtk::make_managed<Gtk::Box>();
      dot->set_size_request(kNotificationDot, kNotificationDot);
      dot->set_valign(Gtk::ALIGN_CENTER);
      ui::addWidgetCss(*dot, "box { border-radius: 9999px; min-width: 10px; min-height: 10px; background-color: " +
                                 ui::colors::blueAccent.css() + "; }");
      row.dot = dot;
      line->pack_start(*dot, Gtk::PACK_SHRINK);
    }
    row.button->add(*line);
    // Captures the position by value and not the record: records_ can be emptied before the click,
    // which would leave a reference dangling, while tapRow checks an index.
    row.button->signal_clicked().connect([this, i] { tapRow(i); });
    list->pack_start(*row.button, Gtk::PACK_SHRINK);
    // Stores plain pointers to the row's widgets, which their containers own; build clears them
    // before it makes new ones.
    rows_.push_back(row);
  }
  scroller->add(*list);
  return scroller;
}

}  // namespace quorlen::app
