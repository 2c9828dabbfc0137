/*
 * Assembles the dashboard in its constructor, which decides once which views exist and leaves the
 * other pointer null for good. That null is how the rest of the code tells the modes apart: a
 * reload goes to whichever views are present. Loading begins only after the widgets are packed and
 * shown, and the button and the key later run the same reloads through refresh().
 */
#include "app/console/global_usage_dashboard.h"

#include <atkmm/object.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/image.h>

#include "app/console/companies_usage_tab.h"
#include "app/console/health_tab.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/route.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {

namespace {

// The box is shown here because a notebook treats tab labels as internal children, which the
// dashboard's later show_all() does not visit.
Gtk::Box* dashboardTabLabel(const char* icon, const std::string& text) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
  box->pack_start(*image, Gtk::PACK_SHRINK);
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  box->pack_start(*label, Gtk::PACK_SHRINK);
  box->show_all();
  return box;
}

}  // namespace

GlobalUsageDashboard::GlobalUsageDashboard(int initialTab, bool standalone, Impersonate onImpersonate)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      initialTab_(initialTab),
      standalone_(standalone),
      onImpersonate_(std::move(onImpersonate)) {
  get_style_context()->add_class("global-usage-dashboard");
  set_can_focus(false);
  // At least one flag is true for every input: standalone sets both, while embedded sets health
  // for 1 and companies for any other number. The unchecked dereferences further down rely on
  // this.
  const bool withCompanies = standalone_ || initialTab_ != 1;
  const bool withHealth = standalone_ || initialTab_ == 1;
  // The callback comes from the member, since the parameter was already moved from. Both views are
  // managed widgets, so the container they are packed into owns them and these pointers must not
  // be deleted.
  if (withCompanies) companies_ = Gtk::make_managed<CompaniesUsageTab>(onImpersonate_);
  if (withHealth) health_ = Gtk::make_managed<HealthTab>();

  if (standalone_) {
    back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
    ui::Navigator::markBackControl(back_);
    back_.set_relief(Gtk::RELIEF_NONE);
    LocalizationScope::applyTexts(back_, [this](const AppLocalizations& l10n) {
      back_.set_tooltip_text(l10n.controlBack());
      back_.get_accessible()->set_name(l10n.controlBack());
    });
    back_.signal_clicked().connect([this] {
      ui::Route* route = ui::Route::of(*this);
      // Popping is allowed only when this page is on top and has one beneath it, so a late click
      // cannot close another page or empty the navigator.
      if (route && route->isCurrent() && !route->isFirst()) route->navigator()->pop();
    });
    bar_.pack_start(back_, Gtk::PACK_SHRINK);
    LocalizationScope::applyTexts(
        title_, [this](const AppLocalizations& texts) { ui::PlainText::set(title_, texts.opsDashboardTitle()); });
    ui::addWidgetCss(title_, "* { font-weight: bold; font-size: 18px; }");
    bar_.pack_start(title_, Gtk::PACK_SHRINK);
    refresh_.set_image_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
    refresh_.set_tooltip_text("Atualizar");
    refresh_.get_accessible()->set_name("Atualizar");
    refresh_.signal_clicked().connect([this] { refresh(); });
    bar_.pack_end(refresh_, Gtk::PACK_SHRINK);
    bar_.property_margin() = 8;
    pack_start(bar_, Gtk::PACK_SHRINK);
    tabs_.append_page(*companies_, *dashboardTabLabel("go-home-symbolic", "Empresas & Limites"));
    tabs_.append_page(*health_, *dashboardTabLabel("network-server-symbolic", "Saúde & Telemetria"));
    tabs_.set_vexpand(true);
    pack_start(tabs_, Gtk::PACK_EXPAND_WIDGET);
  } else if (companies_) {
    pack_start(*companies_, Gtk::PACK_EXPAND_WIDGET);
  } else {
    pack_start(*health_, Gtk::PACK_EXPAND_WIDGET);
  }
  show_all();
  // This has to follow show_all(), because GtkNotebook refuses to switch to a page whose child is
  // not visible.
  if (standalone_) tabs_.set_current_page(initialTab_ == 1 ? 1 : 0);
  // Each view shows its spinner from the first frame: the loads start now.
  if (companies_) companies_->reload();
  if (health_) health_->reload();
}

GlobalUsageDashboard::~GlobalUsageDashboard() = default;

void GlobalUsageDashboard::refresh() {
  if (companies_) companies_->reload();
  if (health_) health_->reload();
}

bool GlobalUsageDashboard::on_key_press_event(GdkEventKey* event) {
  // Returning true stops F5 from travelling further; other keys keep the default handling of the
  // base class.
  if (event->keyval == GDK_KEY_F5) {
    refresh();
    return true;
  }
  return Gtk::Box::on_key_press_event(event);
}

}  // namespace quorlen::app
