/*
 * Shows a bottom sheet with a fixed list of tenants and switches the session to the one picked.
 * The static show opens the sheet and waits in a detached coroutine; a click on a row closes the
 * sheet with that row's index. The index is looked up in a newly built tenants list and passed to
 * choose, which sets the key, reloads the console data and reports the outcome. The row index is
 * the only link between sheet and switch, so both sides depend on tenants keeping its order.
 */
#include "app/console/tenant_switcher.h"

#include <memory>

#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/console/management_provider.h"
#include "app/core/app_settings.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/log/log.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

// The row's dot with a soft glow of its colour.
class TenantSwitcherDot : public Gtk::DrawingArea {
 public:
  // The requested 24 pixels leave a margin of 3 around the glow, whose radius is 9.
  explicit TenantSwitcherDot(ui::Color colour) : colour_(colour) { set_size_request(24, 24); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double cx = get_allocated_width() / 2.0;
    const double cy = get_allocated_height() / 2.0;
    // Cairo takes channels from 0 to 1, so 255 becomes 1.0. The wide translucent disc is drawn
    // first, as the solid one must lie on top of it.
    cr->set_source_rgba(colour_.red() / 255.0, colour_.green() / 255.0, colour_.blue() / 255.0, 0.3);
    cr->arc(cx, cy, 9, 0, 2 * G_PI);
    cr->fill();
    cr->set_source_rgb(colour_.red() / 255.0, colour_.green() / 255.0, colour_.blue() / 255.0);
    cr->arc(cx, cy, 5, 0, 2 * G_PI);
    cr->fill();
    return true;
  }

 private:
  ui::Color colour_;
};

}  // namespace

// Built anew on each call with the keys from the current settings. A row's place in this list is
// the number the dialog returns.
std::vector<TenantSwitcher::Tenant> TenantSwitcher::tenants() {
  const AppSettings& settings = AppSettings::current();
  return {
      {"Social (Quorlen)", "Gifting, Following, Feed Social", ui::Color(0xFFFF0050), settings.publicTenantKey},
      {"B2B (Trelm Training Master)", "Dashboard, Progresso, Relatórios CSV", ui::Color(0xFF673AB7),
       settings.demoTrainingTenantKey},
      {"B2B (Trelm Training Alt)", "Tenant Corporativo Alternativo", ui::Color(0xFF8E24AA),
       settings.demoAlternativeTenantKey},
      {"E-commerce (Velloro)", "Shoppable, Catalog, Checkout", ui::Color(0xFFFFD700), settings.demoStoreTenantKey},
  };
}

TenantSwitcher::TenantSwitcher(ui::DialogHandle<int> handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), handle_(std::move(handle)) {
  set_name("tenant-switcher");
  // On the screen: the rules reach the labels inside.
  ui::addScreenCss(
      "#tenant-switcher { background-color: #1E1E2E; border-radius: 20px 20px 0 0; padding: 12px 20px "
      "24px 20px; } #tenant-switcher label { color: rgba(255,255,255,0.6); } "
      "#tenant-switcher label.selected { color: #FFFFFF; font-weight: bold; } "
      "#tenant-switcher .title { color: #FFFFFF; font-weight: bold; font-size: 18px; }");
  auto* handleBar = Gtk::make_managed<Gtk::Box>();
  handleBar->set_size_request(40, 4);
  handleBar->set_halign(Gtk::ALIGN_CENTER);
  ui::addWidgetCss(*handleBar, "box { background-color: rgba(255,255,255,0.3); border-radius: 2px; }");
  pack_start(*handleBar, Gtk::PACK_SHRINK);

  auto* title = Gtk::make_managed<Gtk::Label>("Seletor de Vertical (Dev)");
  title->get_style_context()->add_class("title");
  title->set_xalign(0);
  pack_start(*title, Gtk::PACK_SHRINK);
  auto* subtitle = Gtk::make_managed<Gtk::Label>("Escolha o Tenant para testes funcionais");
  subtitle->set_xalign(0);
  pack_start(*subtitle, Gtk::PACK_SHRINK);

  // The current key is read once while the sheet is built, so the marked row doesn't follow a
  // later change.
  const std::string current = sl().get<services::AuthService>()->currentApiKey();
  const std::vector<Tenant> rows = tenants();
  for (int index = 0; index < int(rows.size()); ++index) {
    const Tenant& tenant = rows[index];
    const bool selected = tenant.apiKey == current;
    // Two tenants with the same key would both be drawn as selected, while selected_ keeps the
    // first.
    if (selected && selected_ < 0) selected_ = index;
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_relief(Gtk::RELIEF_NONE);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    line->pack_start(*Gtk::make_managed<TenantSwitcherDot>(tenant.colour), Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* label = Gtk::make_managed<Gtk::Label>(tenant.label);
    label->set_xalign(0);
    if (selected) label->get_style_context()->add_class("selected");
    auto* description = Gtk::make_managed<Gtk::Label>(tenant.description);
    description->set_xalign(0);
    ui::addWidgetCss(*description, "label { font-size: 11px; }");
    texts->pack_start(*label, Gtk::PACK_SHRINK);
    texts->pack_start(*description, Gtk::PACK_SHRINK);
    line->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    if (selected) {
      auto* check = Gtk::make_managed<Gtk::Image>("emblem-ok-symbolic", Gtk::ICON_SIZE_BUTTON);
      check->set_name("tenant-selected");
      ui::addWidgetCss(*check, "image { color: #4CAF50; }");
      line->pack_end(*check, Gtk::PACK_SHRINK);
    }
    button->add(*line);
    button->get_accessible()->set_name(tenant.label);
    // The index is captured by value, because the loop variable is gone by the time of a click.
    // Closing hands the number to the coroutine that awaits the sheet.
    button->signal_clicked().connect([this, index] { handle_.close(index); });
    pack_start(*button, Gtk::PACK_SHRINK);
    rows_.push_back(button);
  }
}

void TenantSwitcher::show(Gtk::Widget& console, async::LifetimeToken::Weak alive) {
  // The builder receives the handle when the sheet is made and passes it to the widget, which
  // needs it to close the sheet with a result.
  ui::DialogBuilder<int> builder = [](ui::DialogHandle<int> handle) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<TenantSwitcher>(std::move(handle));
  };
  ui::ModalOptions options;
  options.transparentBackground = true;
  // The lambda captures nothing and takes all it needs as parameters. Those are kept in the
  // coroutine's frame, while captures would be lost with the lambda object when show returns.
  auto run = [](async::Task<std::optional<int>> sheet, Gtk::Widget* console,
                async::LifetimeToken::Weak alive) -> async::Task<void> {
    std::optional<int> chosen = co_await sheet;
    const std::vector<Tenant> rows = tenants();
    // No value means that the sheet closed without a choice. The range check guards the index into
    // the list, which was built again after the wait.
    if (!chosen || *chosen < 0 || *chosen >= int(rows.size())) co_return;
    co_await choose(console, alive, rows[*chosen]);
  };
  // The sheet outlives the console that opened it; the switch runs on its own.
  async::detach(run(ui::showBottomSheet<int>(console, std::move(builder), options), &console, std::move(alive)));
}

// The tenant is taken by value, as its label and colour are still needed after the await, when the
// caller's list may no longer be relied on.
async::Task<void> TenantSwitcher::choose(Gtk::Widget* console, async::LifetimeToken::Weak alive, Tenant tenant) {
  std::shared_ptr<services::AuthService> auth = sl().get<services::AuthService>();
  // A separate copy is moved into the call, so the tenant itself stays whole for the messages
  // below.
  std::string key = tenant.apiKey;
  const bool switched = co_await auth->setTenant(std::move(key));
  // The console is a plain pointer that may dangle after the await, so the lifetime token is asked
  // first and the pointer is followed only if it still holds. The switch itself has been carried
  // out by then, whether or not the console is there to show it.
  if (!alive.alive() || !ui::WidgetLifetime::pageShown(*console)) co_return;
  if (auto* provider = ui::StateScope::maybeRead<ManagementProvider>(*console)) {
    // The reload starts after setTenant has finished and on either outcome. It runs detached, so
    // the message appears without waiting for the data.
    async::detach(provider->loadAllData());
  }
  if (switched) {
    ui::SnackBar::show(*console, "Vertical alterada para: " + tenant.label, tenant.colour);
  } else {
    ui::SnackBar::show(*console, "Falha ao alterar a vertical para: " + tenant.label, ui::colors::red);
  }
}

}  // namespace quorlen::app
