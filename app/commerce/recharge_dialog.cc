/*
 * Offers a fixed table of coin packages and tops the account up with the chosen one. A click
 * passes through choose, which locks the dialog, to a detached coroutine, whose outcome returns to
 * finish: success closes the dialog with true, a failure unlocks it and shows the message. The
 * loading flag spans that whole path, so a dialog runs one top-up at a time. The coroutine may
 * outlive the dialog and asks the lifetime token before touching it.
 */
#include "app/commerce/recharge_dialog.h"

#include <utility>

#include <atkmm/object.h>

#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {

// Built once and kept for the program's life, so the reference stays valid. Tiles refer to
// packages by index; only the amount goes to the service, while price and label are display text.
const std::vector<RechargeDialog::Package>& RechargeDialog::packages() {
  static const std::vector<Package> table = {
      {100, "R$ 4,90", "Essencial"}, {500, "R$ 19,90", "Popular"}, {1000, "R$ 34,90", "Especial"}};
  return table;
}

RechargeDialog::RechargeDialog(ui::DialogHandle<bool> handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), handle_(std::move(handle)), cancel_("Cancelar") {
  get_style_context()->add_class("recharge-dialog");
  // Dark in either scheme: its texts and tiles take the light ink.
  get_style_context()->add_class("on-dark");
  // Padding, not a border width, which lies outside the painted card.
  ui::addWidgetCss(*this, "* { background-color: #1E1E1E; color: white; border-radius: 20px; padding: 20px; }");
  get_accessible()->set_name("Recarregar Moedas");
  title_.set_text("Recarregar Moedas");
  ui::addWidgetCss(title_, "* { font-weight: bold; font-size: 18px; }");
  pack_start(title_, Gtk::PACK_SHRINK);
  intro_.set_text("Escolha um pacote para continuar presenteando.");
  intro_.set_line_wrap(true);
  intro_.set_justify(Gtk::JUSTIFY_CENTER);
  intro_.get_style_context()->add_class("dim-label");
  pack_start(intro_, Gtk::PACK_SHRINK);
  error_.set_line_wrap(true);
  error_.set_justify(Gtk::JUSTIFY_CENTER);
  ui::addWidgetCss(error_, "* { color: " + ui::colors::redAccent.css() + "; font-size: 11px; }");
  pack_start(error_, Gtk::PACK_SHRINK);

  const auto& table = packages();
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Owned by tiles_ rather than managed, because setLoading needs to reach each tile later; the
    // widgets inside it are managed and go with it.
    auto tile = std::make_unique<Gtk::Button>();
    tile->get_style_context()->add_class("dark-tile");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* coin = Gtk::make_managed<Gtk::Label>("🪙");
    ui::addWidgetCss(*coin, "* { background-color: rgba(255,193,7,0.2); border-radius: 16px; padding: 6px; }");
    row->pack_start(*coin, Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* amount = Gtk::make_managed<Gtk::Label>(std::to_string(table[i].amount) + " Moedas");
    amount->set_xalign(0);
    ui::addWidgetCss(*amount, "* { font-weight: bold; }");
    auto* tag = Gtk::make_managed<Gtk::Label>(table[i].label);
    tag->set_xalign(0);
    tag->get_style_context()->add_class("dim-label");
    texts->pack_start(*amount, Gtk::PACK_SHRINK);
    texts->pack_start(*tag, Gtk::PACK_SHRINK);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    auto* price = Gtk::make_managed<Gtk::Label>(table[i].price);
    ui::addWidgetCss(*price, "* { font-weight: bold; color: " + ui::colors::amber.css() + "; }");
    row->pack_end(*price, Gtk::PACK_SHRINK);
    tile->add(*row);
    // Joins amount and price for screen readers, for example "100 Moedas, R$ 4,90".
    tile->get_accessible()->set_name(std::to_string(table[i].amount) + " Moedas, " + table[i].price);
    tile->signal_clicked().connect([this, i] { choose(i); });
    pack_start(*tile, Gtk::PACK_SHRINK);
    tiles_.push_back(std::move(tile));
  }
  cancel_.set_relief(Gtk::RELIEF_NONE);
  cancel_.signal_clicked().connect([this] {
    // Keeps the dialog open during a top-up, in addition to the button being greyed out.
    if (!loading_) handle_.dismiss();
  });
  pack_start(cancel_, Gtk::PACK_SHRINK);
  show_all_children();
  // Must follow show_all_children, which would otherwise reveal the still empty error line.
  error_.set_visible(false);
}

RechargeDialog::~RechargeDialog() = default;

// The flag and the buttons' sensitivity change together, here only, so they cannot disagree.
void RechargeDialog::setLoading(bool loading) {
  loading_ = loading;
  for (auto& tile : tiles_) tile->set_sensitive(!loading);
  cancel_.set_sensitive(!loading);
}

void RechargeDialog::choose(std::size_t index) {
  // Turns away a second choice while one is running, as well as an index past the table: with
  // three packages, 0 to 2 are valid.
  if (loading_ || index >= packages().size()) return;
  setLoading(true);
  ui::PlainText::set(error_, "");
  error_.set_visible(false);
  std::shared_ptr<services::AuthService> auth =
      sl().isRegistered<services::AuthService>() ? sl().get<services::AuthService>() : nullptr;
  if (!auth) {
    // Takes the same way out as a failed top-up, so the lock set above is released and the message
    // shown.
    finish(std::string("Não autenticado."));
    return;
  }
  // Detached: a dialog closed meanwhile must not cancel the top-up.
  async::detach(runRecharge(std::move(auth), packages()[index].amount, alive_.weak(), this));
}

// Static, with the dialog as a plain pointer beside its token. The frame also shares ownership of
// the service, which therefore lasts until the top-up ends.
async::Task<void> RechargeDialog::runRecharge(std::shared_ptr<services::AuthService> auth, std::int64_t amount,
                                              async::LifetimeToken::Weak alive, RechargeDialog* self) {
  async::Task<std::optional<std::string>> topping = auth->recharge(amount);
  // No value means success; a text is the failure to show.
  std::optional<std::string> failure = co_await topping;
  // The dialog may have been destroyed during the wait, so self must not be touched before this
  // check.
  if (!alive.alive()) co_return;
  self->finish(std::move(failure));
}

void RechargeDialog::finish(std::optional<std::string> failure) {
  // The widget can still exist after its handle was closed some other way; there is then nothing
  // left to close or report.
  if (!handle_.isOpen()) return;
  if (!failure) {
    handle_.close(true);
    return;
  }
  // Unlocks before showing the message, so another package can be tried at once.
  setLoading(false);
  ui::PlainText::set(error_, *failure);
  error_.set_visible(true);
}

}  // namespace quorlen::app
