/*
 * Shows three preference switches and saves every change the user makes to them. A flip runs
 * through onSwitched to the shared Saver, which sends whole combinations through the auth service
 * one after another. A refusal comes back through onSaveFailed, and showFlags then moves the
 * switches without starting another save. The layout can be built more than once, so the switches
 * and the back button are members that move from one layout to the next and keep their state.
 */
#include "app/account/privacy_screen.h"

#include <functional>
#include <optional>
#include <utility>

#include <atkmm/object.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>

#include "app/account/settings_page_bar.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/async/task.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/route.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {

// Sends the page's combinations one at a time and remembers what the backend
// confirmed. Shared by the page and the running save, so a save outlives the
// page that asked for it; it never touches the page itself.
class PrivacyScreen::Saver {
 public:
  using FailureHandler = std::function<void(const Flags& confirmed, const std::string& error)>;

  // `confirmed` starts as the flags the page opened with, so a first save that fails has something
  // to go back to.
  Saver(Flags confirmed, std::string userId, FailureHandler onFailed)
      : confirmed_(confirmed), userId_(std::move(userId)), onFailed_(std::move(onFailed)) {}

  // Sends `wanted` now, or once the save in flight has ended; a later call
  // before then replaces it.
  static void request(const std::shared_ptr<Saver>& self, const Flags& wanted) {
    // Stored before the check so that a running loop finds it. With A in flight, asking for B and
    // then C leaves only C to be sent after A.
    self->pending_ = wanted;
    if (self->sending_) return;
    // Set before the task starts, so a request made during the save starts no second loop.
    self->sending_ = true;
    async::detach(run(self));
  }

 private:
  // `self` is taken by value: the coroutine's own copy keeps the Saver alive across each co_await,
  // even when the page has dropped its pointer.
  static async::Task<void> run(std::shared_ptr<Saver> self) {
    std::shared_ptr<services::AuthService> hub = sl().get<services::AuthService>();
    while (self->pending_) {
      const Flags sending = *self->pending_;
      // Emptied before the co_await, so whatever is in pending_ afterwards is a newer request and
      // gives the loop another pass.
      self->pending_.reset();
      // Preferences chosen for one user are never sent for another; with
      // nobody signed in the hub refuses the save itself.
      const std::optional<UserModel>& user = hub->currentUser();
      // Checked on every pass, because the user can change while a save is awaited. Leaving here
      // drops the combination without calling onFailed_.
      if (user && user->id() != self->userId_) break;
      services::AuthService::ProfileUpdate update;
      update.preferences = UserPreferences(sending);
      auto updating = hub->updateProfile(std::move(update));
      const std::optional<std::string> error = co_await updating;
      if (error) {
        // A waiting combination falls with the refused one, since it was built on top of it. With
        // all three confirmed on, if "likes off" is refused while "likes and notifications off"
        // waits, both go back to on.
        self->pending_.reset();
        self->onFailed_(self->confirmed_, *error);
        break;
      }
      // Moved forward only after a success, so a later failure goes back to this combination and
      // not to the one the page opened with.
      self->confirmed_ = sending;
    }
    self->pending_.reset();
    // After a successful save no co_await lies between the last look at pending_ and this line, so
    // on a single thread no request can slip in between and stay unsent.
    self->sending_ = false;
  }

  Flags confirmed_;
  std::optional<Flags> pending_;
  bool sending_ = false;
  std::string userId_;
  FailureHandler onFailed_;
};

namespace {

// The label is managed, so the container it is packed into owns it. Wrapping may also break inside
// a word, which keeps a long one from widening the page.
Gtk::Label& privacyLabel(const std::string& text, bool wrap = true) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(text);
  label->set_xalign(0);
  if (wrap) {
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  }
  return *label;
}

// The switches are members of the page; each layout takes them over.
void movePrivacyWidget(Gtk::Box& into, Gtk::Widget& widget, bool expand = false) {
  // A GTK widget has one parent at most, so a switch must leave its old row before it enters the
  // new one. On the first build there is no parent to leave.
  if (auto* parent = widget.get_parent()) parent->remove(widget);
  into.pack_start(widget, expand ? Gtk::PACK_EXPAND_WIDGET : Gtk::PACK_SHRINK);
}

// Serves as both the row's title and the switch's accessible name. It does not depend on the
// language, so the constructor sets that name once, while build() sets the other two each time.
constexpr const char* kAnonymousTitle = "Modo Anônimo no Ranking (GDPR)";
constexpr const char* kAnonymousSubtitle =
    "Oculta seu nome e foto no ranking público, aparecendo como \"Colaborador Anônimo\".";
constexpr const char* kVersionLine = "Quorlen v2.0.0-B2B";

}  // namespace

PrivacyScreen::PrivacyScreen()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), body_([this](ui::Rebuilder& rebuilder) { return build(rebuilder); }) {
  get_style_context()->add_class("page");
  get_style_context()->add_class("privacy-screen");

  // With nobody signed in the id stays empty and shown_ keeps its default flags; a user without
  // stored preferences gets the same defaults.
  std::string userId;
  const std::optional<UserModel>& user = sl().get<services::AuthService>()->currentUser();
  if (user) {
    userId = user->id();
    if (user->preferences()) shown_ = user->preferences()->fields();
  }
  // The Saver can outlive the page, so the handler, which captures `this`, is tied to lifetime_
  // instead of being passed bare.
  saver_ = std::make_shared<Saver>(
      shown_, std::move(userId),
      lifetime_.wrap([this](const Flags& confirmed, const std::string& error) { onSaveFailed(confirmed, error); }));

  backIcon_.set_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back_.set_image(backIcon_);
  ui::Navigator::markBackControl(back_);
  back_.set_relief(Gtk::RELIEF_NONE);
  back_.signal_clicked().connect([this] {
    if (ui::Route* route = ui::Route::of(*this)) route->leave();
  });

  // The switches take their first positions before their handlers are connected, so opening the
  // page saves nothing.
  showFlags(shown_);
  for (Gtk::Switch* toggle : {&anonymous_, &likes_, &notifications_}) {
    toggle->set_valign(Gtk::ALIGN_CENTER);
    toggle->property_active().signal_changed().connect([this] { onSwitched(); });
  }
  anonymous_.get_accessible()->set_name(kAnonymousTitle);

  body_.set_vexpand(true);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

PrivacyScreen::~PrivacyScreen() = default;

std::unique_ptr<Gtk::Widget> PrivacyScreen::build(ui::Rebuilder& rebuilder) {
  // Without a localization scope around the page, its texts fall back to Portuguese.
  const AppLocalizations& l10n =
      LocalizationScope::of(*this) ? AppLocalizations::watch(rebuilder) : lookupAppLocalizations(Locale("pt"));
  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);

  page->pack_start(*Gtk::make_managed<SettingsPageBar>(back_, l10n.privacyBack(), l10n.privacyTitle()),
                   Gtk::PACK_SHRINK);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->property_margin() = 20;

  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  card->get_style_context()->add_class("card");
  // One step above the application priority, so these rules win over those for the same class at
  // that level.
  ui::addWidgetCss(*card,
                   ".card { padding: 20px; border-radius: 16px; background-color: alpha(" +
                       ui::colors::blueAccent.css() + ", 0.1); border: 1px solid alpha(" +
                       ui::colors::blueAccent.css() + ", 0.3); }",
                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  auto* shield = Gtk::make_managed<Gtk::Image>();
  shield->set_from_icon_name("security-high-symbolic", Gtk::ICON_SIZE_DIALOG);
  shield->set_valign(Gtk::ALIGN_START);
  card->pack_start(*shield, Gtk::PACK_SHRINK);
  auto* cardTexts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  Gtk::Label& cardTitle = privacyLabel(l10n.privacyCardTitle());
  ui::addWidgetCss(cardTitle, "label { font-weight: bold; }", GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  cardTexts->pack_start(cardTitle, Gtk::PACK_SHRINK);
  cardTexts->pack_start(privacyLabel(l10n.privacyCardText()), Gtk::PACK_SHRINK);
  card->pack_start(*cardTexts, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*card, Gtk::PACK_SHRINK);

  column->pack_start(buildSwitchItem(kAnonymousTitle, kAnonymousSubtitle, anonymous_), Gtk::PACK_SHRINK);
  column->pack_start(buildSwitchItem(l10n.privacyShowLikes(), nullptr, likes_), Gtk::PACK_SHRINK);
  column->pack_start(buildSwitchItem(l10n.privacyNotifications(), nullptr, notifications_), Gtk::PACK_SHRINK);
  likes_.get_accessible()->set_name(l10n.privacyShowLikes());
  notifications_.get_accessible()->set_name(l10n.privacyNotifications());

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No sideways scrolling: the column keeps to the page's width and its labels wrap. The version
  // line is packed outside the scroller and stays in view.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*column);
  page->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);

  Gtk::Label& version = privacyLabel(kVersionLine, false);
  version.set_xalign(0.5);
  version.set_margin_top(12);
  version.set_margin_bottom(20);
  version.get_style_context()->add_class("dim-label");
  page->pack_start(version, Gtk::PACK_SHRINK);
  page->show_all();
  return page;
}

// A null subtitle gives a row with the title alone. The row is managed and must be packed by the
// caller; the switch in it still belongs to the page.
Gtk::Widget& PrivacyScreen::buildSwitchItem(const std::string& title, const char* subtitle, Gtk::Switch& toggle) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  Gtk::Label& heading = privacyLabel(title);
  ui::addWidgetCss(heading, "label { font-weight: 600; }", GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  texts->pack_start(heading, Gtk::PACK_SHRINK);
  if (subtitle) {
    Gtk::Label& detail = privacyLabel(subtitle);
    detail.get_style_context()->add_class("dim-label");
    ui::addWidgetCss(detail, "label { font-size: smaller; }", GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    texts->pack_start(detail, Gtk::PACK_SHRINK);
  }
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  movePrivacyWidget(*row, toggle);
  return *row;
}

void PrivacyScreen::showFlags(const Flags& flags) {
  shown_ = flags;
  // set_active notifies at once, so the guard has to span all three calls. Without it, onSwitched
  // would run after the first one, read two switches not yet moved and ask for a save of that
  // mixture.
  applying_ = true;
  anonymous_.set_active(!flags.showInLeaderboard);
  likes_.set_active(flags.showLikes);
  notifications_.set_active(flags.receiveNotifications);
  applying_ = false;
}

void PrivacyScreen::onSwitched() {
  if (applying_) return;
  // All three are read on any flip, because a save carries the whole combination. Turning the
  // anonymous switch on gives showInLeaderboard = false.
  shown_.showInLeaderboard = !anonymous_.get_active();
  shown_.showLikes = likes_.get_active();
  shown_.receiveNotifications = notifications_.get_active();
  Saver::request(saver_, shown_);
}

void PrivacyScreen::onSaveFailed(const Flags& confirmed, const std::string& error) {
  if (!isOpen()) return;
  showFlags(confirmed);
  ui::SnackBar::show(*this, error, ui::colors::redAccent);
}

bool PrivacyScreen::isOpen() const { return ui::WidgetLifetime::pageShown(*this); }

}  // namespace quorlen::app
