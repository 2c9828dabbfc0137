/*
 * Lists the orders awaiting a manager's decision and sends the approval or rejection. build()
 * watches ManagementProvider and produces either a centred notice or a refreshable virtual list
 * whose rows come from buildCard. A card's buttons lead to decide(), directly or through the
 * reject dialog, and runDecision awaits the provider and reports with a snack bar. deciding_ holds
 * the ids under way and is what disables their buttons. The decision coroutines are detached and
 * may outlast the page, so after an await they test the lifetime token before touching the screen.
 */
#include "app/commerce/manager_reward_approvals_screen.h"

#include <cmath>

#include <gdk/gdkkeysyms.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>
#include <gtkmm/textview.h>

#include "app/commerce/shop_admin_style.h"
#include "app/commerce/shop_record.h"
#include "app/console/console_language.h"
#include "app/console/management_provider.h"
#include "app/core/controls/help_tooltip_widget.h"
#include "app/core/controls/hinted_text_view.h"
#include "app/core/l10n/localization_scope.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

using ApprovalsLoadState = ManagementProvider::LoadState;

// Reads a field without trusting its shape: a non-object, a missing key, a null or a number all
// give nullopt instead of a JSON exception. An empty string is still returned as a value.
std::optional<std::string> approvalText(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The label is managed, so it has to be packed into a container, which then owns it. Without css
// it keeps the theme's look.
Gtk::Label* approvalLabel(const std::string& text, const char* css = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  if (css) ShopAdminStyle::apply(*label, css);
  return label;
}

}  // namespace

ManagerRewardApprovalsScreen::ManagerRewardApprovalsScreen()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      body_([this](ui::Rebuilder& self) { return build(self); }),
      reason_(Gtk::TextBuffer::create()) {
  set_border_width(16);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  ShopAdminStyle::apply(title_, "* { font-weight: bold; font-size: 20px; }");
  header->pack_start(title_, Gtk::PACK_SHRINK);
  header->pack_start(*Gtk::make_managed<HelpTooltipWidget>("rewards"), Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        // Connected ahead of the default handler, so F5 is caught before the focused widget gets
        // it. pull_ is null while the notice is shown, and the key then passes on unhandled.
        if (event->keyval != GDK_KEY_F5 || !pull_) return false;
        pull_->refresh();
        return true;
      },
      false);
  show_all_children();
}

// The pending idle captures `this` in a lambda that nothing disconnects by itself; left connected,
// it would run on a destroyed screen.
ManagerRewardApprovalsScreen::~ManagerRewardApprovalsScreen() { refreshIdle_.disconnect(); }

// Falls back from full name to username to a generic word. A userId holding a plain id string
// instead of a user object also ends at "Colaborador". The contains() test has to come first,
// since operator[] on a const object requires the key to exist.
std::string ManagerRewardApprovalsScreen::requesterName(const nlohmann::json& order) {
  nlohmann::json user = order.is_object() && order.contains("userId") ? order["userId"] : nlohmann::json();
  if (auto full = approvalText(user, "fullName")) return *full;
  if (auto name = approvalText(user, "username")) return *name;
  return "Colaborador";
}

long long ManagerRewardApprovalsScreen::coins(const nlohmann::json& order) {
  if (!order.is_object()) return 0;
  auto found = order.find("totalAmount");
  if (found == order.end() || !found->is_number()) return 0;
  // Fractions are cut towards zero: 12.9 gives 12 and -3.5 gives -3.
  const double amount = std::trunc(found->get<double>());
  // The bound lies just under the largest long long, about 9.22e18, because converting a double
  // outside that range is undefined. Such values, like infinities and NaN, show as 0.
  if (!std::isfinite(amount) || std::fabs(amount) > 9.0e18) return 0;
  return static_cast<long long>(amount);
}

std::unique_ptr<Gtk::Widget> ManagerRewardApprovalsScreen::build(ui::Rebuilder& self) {
  // Watching, not just reading, ties this build to the provider, so a change it announces runs
  // build() again.
  ManagementProvider& provider = self.watch<ManagementProvider>();
  if (auto* scope = LocalizationScope::of(self)) self.watch(*scope);
  const AppLocalizations& texts = ConsoleLanguage::of(self);
  title_.set_text(texts.rewardsApproveTitle());
  // These point into the widget tree of the previous build. They are cleared first because each
  // branch sets just the ones it creates, and the F5 handler and refreshCards() take null to mean
  // "not shown".
  message_ = nullptr;
  retry_ = nullptr;
  list_ = nullptr;
  pull_ = nullptr;

  const std::vector<nlohmann::json>& pending = provider.pendingApprovals();
  if (pending.empty()) {
    auto centre = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    centre->set_valign(Gtk::ALIGN_CENTER);
    centre->set_halign(Gtk::ALIGN_CENTER);
    // The load state matters here only when there is nothing to list; orders already held stay
    // visible even if a later fetch fails.
    const bool failed = provider.pendingApprovalsState() == ApprovalsLoadState::Failed;
    if (!failed) {
      auto* icon = Gtk::make_managed<Gtk::Image>("starred-symbolic", Gtk::ICON_SIZE_DIALOG);
      icon->set_pixel_size(80);
      centre->pack_start(*icon, Gtk::PACK_SHRINK);
    }
    message_ = Gtk::make_managed<Gtk::Label>(failed ? texts.loadFailedRefresh() : texts.rewardsNoRequests());
    message_->set_line_wrap(true);
    centre->pack_start(*message_, Gtk::PACK_SHRINK);
    if (failed) {
      retry_ = Gtk::make_managed<Gtk::Button>(texts.consoleTryAgain());
      retry_->set_halign(Gtk::ALIGN_CENTER);
      retry_->signal_clicked().connect([&provider] { async::detach(provider.fetchPendingApprovals()); });
      centre->pack_start(*retry_, Gtk::PACK_SHRINK);
    }
    centre->show_all();
    return centre;
  }

  ManagementProvider* source = &provider;
  auto pull = std::make_unique<ui::PullToRefresh>([source] { return source->fetchPendingApprovals(); },
                                                  texts.rewardsApproveTitle());
  const AppLocalizations* language = &texts;
  ui::VirtualList::Delegate delegate;
  delegate.build = [this, source, language](std::size_t index) -> std::unique_ptr<Gtk::Widget> {
    const std::vector<nlohmann::json>& shown = source->pendingApprovals();
    if (index >= shown.size()) return std::make_unique<Gtk::Box>();
    return buildCard(index, shown[index], *language);
  };
  list_ = Gtk::make_managed<ui::VirtualList>(std::move(delegate), ui::VirtualList::kDefaultMargin, 220);
  list_->setRowCount(pending.size());
  pull->scroller().add(*list_);
  pull->show_all();
  // Keeps a plain pointer for the F5 handler, while ownership passes to the caller with the
  // return.
  pull_ = pull.get();
  return pull;
}

// Builds one row from the order as it is now and from deciding_, so refreshing the rows is enough
// to turn the buttons on or off. Missing data has a fallback or is left out; the card itself is
// still made.
std::unique_ptr<Gtk::Widget> ManagerRewardApprovalsScreen::buildCard(std::size_t index, const nlohmann::json& order,
                                                                     const AppLocalizations& texts) {
  auto card = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  card->set_margin_bottom(12);
  // The theme's card: a white tint of its own vanished in the light scheme.
  card->get_style_context()->add_class("card");

  auto* person = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  person->pack_start(*Gtk::make_managed<Gtk::Image>("avatar-default-symbolic", Gtk::ICON_SIZE_DND), Gtk::PACK_SHRINK);
  auto* who = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  who->pack_start(*approvalLabel(requesterName(order), "* { font-weight: bold; }"), Gtk::PACK_SHRINK);
  const nlohmann::json user = order.is_object() && order.contains("userId") ? order["userId"] : nlohmann::json();
  const std::string email = approvalText(user, "email").value_or("");
  if (!email.empty()) who->pack_start(*approvalLabel(email, "* { opacity: 0.7; }"), Gtk::PACK_SHRINK);
  person->pack_start(*who, Gtk::PACK_EXPAND_WIDGET);
  card->pack_start(*person, Gtk::PACK_SHRINK);
  card->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  card->pack_start(*approvalLabel(texts.rewardsRequested(), "* { opacity: 0.7; }"), Gtk::PACK_SHRINK);
  std::string reward = "Recompensa";
  if (order.is_object()) {
    // firstItemName is given an ordered_json, hence the conversion; without a name the generic
    // word stays.
    if (auto name = shop_record::firstItemName(nlohmann::ordered_json(order))) reward = *name;
  }
  card->pack_start(*approvalLabel(reward, "* { font-weight: bold; font-size: 18px; }"), Gtk::PACK_SHRINK);
  auto* amount = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  amount->pack_start(*Gtk::make_managed<Gtk::Image>("starred-symbolic", Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
  // Number and word are joined with no separator, so any gap between them has to come from the
  // localized text.
  amount->pack_start(*approvalLabel(std::to_string(coins(order)) + texts.rewardsCoins()), Gtk::PACK_SHRINK);
  card->pack_start(*amount, Gtk::PACK_SHRINK);

  // Without an id no decision can be sent.
  const std::optional<std::string> id = approvalText(order, "_id");
  if (id) {
    // A row, not a flow box: a flow box aligned to the end lays its children
    // out past its own edge when the card is narrow.
    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    actions->set_halign(Gtk::ALIGN_END);
    // Both buttons are disabled together, so an order being approved cannot be rejected in the
    // meantime.
    const bool busy = deciding_.count(*id) > 0;
    auto* reject = Gtk::make_managed<Gtk::Button>(texts.rewardsReject());
    const std::string rejectCss =
        "* { color: " + ui::inkCss(std::string("#FF5252")) + "; border: 1px solid #FF5252; background-image: none; }";
    ShopAdminStyle::apply(*reject, rejectCss.c_str());
    reject->set_sensitive(!busy);
    // The handler keeps its own copy of the id, as the order passed to buildCard is a reference
    // that need not last until the press.
    reject->signal_clicked().connect([this, orderId = *id] { showRejectDialog(orderId); });
    auto* approveButton = Gtk::make_managed<Gtk::Button>(texts.rewardsApprove());
    ShopAdminStyle::apply(*approveButton, "* { color: white; background-image: none; background-color: #2E7D32; }");
    approveButton->set_sensitive(!busy);
    approveButton->signal_clicked().connect([this, orderId = *id] { approve(orderId); });
    actions->pack_start(*reject, Gtk::PACK_SHRINK);
    actions->pack_start(*approveButton, Gtk::PACK_SHRINK);
    card->pack_start(*actions, Gtk::PACK_SHRINK);
  }
  card->show_all();
  ui::EntranceAnimation::Motion motion;
  motion.effect = ui::EntranceAnimation::Effect::SlideUp;
  motion.duration = std::chrono::milliseconds(800);
  // Rows enter one after another: index 3 waits 150 ms, index 20 waits 1000 ms. The cap stops the
  // delay there, so row 200 also waits 1000 ms and not ten seconds.
  motion.delay = std::chrono::milliseconds(50 * std::min<std::size_t>(index, 20));
  motion.distance = 100;
  ui::EntranceAnimation::play(*card, motion);
  return card;
}

// Redraws the visible rows soon after the current event. Calls made while a redraw is pending are
// merged into it.
void ManagerRewardApprovalsScreen::refreshCards() {
  // On an idle: the press that asks for it comes from a card this replaces.
  if (refreshIdle_.connected()) return;
  // Ahead of the list's own updates and the next frame, so a busy card shows
  // as soon as its press is handled.
  refreshIdle_ = Glib::signal_idle().connect(
      [this] {
        // By the time the idle runs, a rebuild may have replaced the list with the notice, leaving
        // list_ null.
        if (list_) list_->refreshRows();
        // Returning false makes the idle run once and drops the connection, which lets the next
        // refreshCards() schedule again.
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE + 5);
}

void ManagerRewardApprovalsScreen::approve(std::string orderId) {
  decide(std::move(orderId), "approved", std::nullopt);
}

// Common path for both decisions. An empty id, or one already in deciding_, is ignored, so a quick
// second press sends nothing.
void ManagerRewardApprovalsScreen::decide(std::string orderId, std::string status, std::optional<std::string> reason) {
  if (orderId.empty() || deciding_.count(orderId)) return;
  auto* provider = ui::StateScope::maybeRead<ManagementProvider>(*this);
  if (!provider) return;
  // Marked before the request starts and before the redraw, because the rebuilt card reads this
  // set to disable its buttons.
  deciding_.insert(orderId);
  refreshCards();
  // Runs on its own: the console state drops a decided order even when the
  // tab goes first.
  async::detach(
      runDecision(this, lifetime_.weak(), provider, std::move(orderId), std::move(status), std::move(reason)));
}

// Gets the screen as a plain pointer together with a weak lifetime token: `self` may be used after
// the await only once the token says the screen still exists.
async::Task<void> ManagerRewardApprovalsScreen::runDecision(ManagerRewardApprovalsScreen* self,
                                                            async::LifetimeToken::Weak alive,
                                                            ManagementProvider* provider, std::string orderId,
                                                            std::string status, std::optional<std::string> reason) {
  // Worked out now because `status` is moved into the request below.
  const bool approving = status == "approved";
  // A copy goes to the provider; orderId itself is still needed after the await to release the
  // mark.
  std::string id = orderId;
  auto deciding = provider->moderateOrder(std::move(id), std::move(status), std::move(reason));
  const bool done = co_await deciding;
  if (!alive.alive()) co_return;
  // Released before the visibility test, so that a page hidden at this moment does not keep the
  // order locked when it is shown again.
  self->deciding_.erase(orderId);
  if (!ui::WidgetLifetime::pageShown(*self)) co_return;
  const AppLocalizations& texts = ConsoleLanguage::of(*self);
  if (!done) {
    // Erasing the id does not change buttons already drawn; the redraw enables them so the manager
    // can try again.
    self->refreshCards();
    ui::SnackBar::show(*self, texts.rewardsDecisionFailed(), ui::colors::red);
    co_return;
  }
  if (approving) {
    ui::SnackBar::show(*self, texts.rewardsApproved(), ui::colors::green);
  } else {
    ui::SnackBar::show(*self, texts.rewardsRejected(), ui::colors::redAccent);
  }
}

void ManagerRewardApprovalsScreen::showRejectDialog(std::string orderId) {
  // The buffer is a member reused by every rejection, so the text typed for an earlier order has
  // to be cleared.
  reason_->set_text("");
  // Not the page's task: a rejection confirmed in the dialog, which outlives
  // the page, is still sent.
  async::detach(runRejectDialog(this, lifetime_.weak(), std::move(orderId)));
}

async::Task<void> ManagerRewardApprovalsScreen::runRejectDialog(ManagerRewardApprovalsScreen* self,
                                                                async::LifetimeToken::Weak alive, std::string orderId) {
  // Everything needed after the dialog is taken before the await. The shared pointer keeps the
  // provider alive even if the page, and with it the scope lookup, is gone by then.
  std::shared_ptr<ManagementProvider> provider = ui::StateScope::maybeShare<ManagementProvider>(*self);
  const AppLocalizations& texts = ConsoleLanguage::of(*self);
  Glib::RefPtr<Gtk::TextBuffer> buffer = self->reason_;
  const AppLocalizations* language = &texts;
  // Captures the buffer and the texts but not the screen, so the dialog's widgets do not depend on
  // the page staying alive.
  ui::DialogBuilder<bool> builder = [buffer, language](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    box->set_size_request(360, -1);
    // On the theme's card, so that the page's own texts read on it in either scheme.
    ShopAdminStyle::apply(*box, "* { padding: 20px; }");
    auto* title = Gtk::make_managed<Gtk::Label>(language->rewardsRejectTitle());
    title->set_xalign(0);
    ShopAdminStyle::apply(*title, "* { font-weight: bold; font-size: 18px; }");
    box->pack_start(*title, Gtk::PACK_SHRINK);
    auto* hint = Gtk::make_managed<Gtk::Label>(language->rewardsReasonHint());
    hint->set_xalign(0);
    box->pack_start(*hint, Gtk::PACK_SHRINK);
    // Its hint is the label above it.
    auto* field = Gtk::make_managed<HintedTextView>("", 3);
    field->set_buffer(buffer);
    // The field's own hint is empty, so its accessible name has to be set explicitly.
    field->get_accessible()->set_name(language->rewardsReasonHint());
    hint->set_mnemonic_widget(*field);
    box->pack_start(*field, Gtk::PACK_SHRINK);
    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    actions->set_halign(Gtk::ALIGN_END);
    auto* cancel = Gtk::make_managed<Gtk::Button>(language->rewardsCancel());
    cancel->signal_clicked().connect([handle] { handle.dismiss(); });
    auto* reject = Gtk::make_managed<Gtk::Button>(language->rewardsReject());
    const std::string rejectCss = "* { color: " + ui::inkCss(std::string("#FF5252")) + "; }";
    ShopAdminStyle::apply(*reject, rejectCss.c_str());
    reject->signal_clicked().connect([handle] { handle.close(true); });
    actions->pack_start(*cancel, Gtk::PACK_SHRINK);
    actions->pack_start(*reject, Gtk::PACK_SHRINK);
    box->pack_start(*actions, Gtk::PACK_SHRINK);
    box->show_all();
    return box;
  };
  auto showing = ui::showDialog<bool>(*self, std::move(builder));
  std::optional<bool> rejected = co_await showing;
  // Cancel dismisses the dialog without closing it with true, so it ends here and the order stays
  // pending.
  if (!rejected || !*rejected) co_return;
  std::string reason = text::trimBlanks(std::string(buffer->get_text()));
  std::optional<std::string> sent;
  // A reason of blanks alone trims to nothing and is sent as no reason: "   " gives nullopt, while
  // " late " gives "late".
  if (!reason.empty()) sent = std::move(reason);
  // With the page still there, decide() does the sending, which brings the duplicate check, the
  // disabled buttons and the snack bar.
  if (alive.alive()) {
    self->decide(std::move(orderId), "rejected", std::move(sent));
    co_return;
  }
  // The page went while the dialog was open: the decision is still sent,
  // with nothing to show it on.
  if (!provider) co_return;
  async::Task<bool> deciding = provider->moderateOrder(std::move(orderId), "rejected", std::move(sent));
  co_await deciding;
}

}  // namespace quorlen::app
