/*
 * Lays out the console's top bar once in the constructor and refreshes it on demand: update() sets
 * the title and the badge, then rebuilds the tenant slot from what AuthService reports. Clicks go
 * straight to the callbacks in Actions, and a callback left empty makes its button do nothing. The
 * export button gets its icon and text in update(), not in the constructor, because the text
 * depends on the language found through the widget. The bar is therefore complete only after a
 * first update().
 */
#include "app/console/management_desktop_header.h"

#include <gtkmm/image.h>

#include "app/console/console_language.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_disposal.h"

namespace quorlen::app {
namespace {

// Safe to repeat on the same button: update() runs it again for the export button, and the tooltip
// and accessible name are replaced by the same text.
void headerIconButton(Gtk::Button& button, const char* icon, const std::string& tip) {
  button.set_image(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON));
  button.set_tooltip_text(tip);
  // Icon-only: the tooltip is its name for the accessibility tree.
  button.get_accessible()->set_name(tip);
}

}  // namespace

ManagementDesktopHeader::ManagementDesktopHeader(Actions actions)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12),
      actions_(std::move(actions)),
      badge_(Gtk::ORIENTATION_HORIZONTAL, 6),
      tenantSlot_(Gtk::ORIENTATION_HORIZONTAL) {
  set_name("management-header");
  set_size_request(-1, 72);
  // On the screen: the badge rule reaches a label inside.
  ui::addScreenCss(
      "#management-header { border-bottom: 1px solid alpha(@theme_fg_color, 0.1); padding: 12px; } "
      "#management-header .badge { color: " +
      ui::inkCss(std::string("#673AB7")) + "; font-weight: bold; }");
  title_.set_xalign(0);
  ui::ShortenedText::ellipsize(title_);
  ui::addWidgetCss(title_, "label { font-weight: bold; font-size: 20px; }");
  pack_start(title_, Gtk::PACK_SHRINK);
  badge_.get_style_context()->add_class("badge");
  auto* eye = Gtk::make_managed<Gtk::Image>("view-reveal-symbolic", Gtk::ICON_SIZE_BUTTON);
  badge_.pack_start(*eye, Gtk::PACK_SHRINK);
  badgeLabel_.get_style_context()->add_class("badge");
  ui::ShortenedText::ellipsize(badgeLabel_);
  badge_.pack_start(badgeLabel_, Gtk::PACK_SHRINK);
  // show_all skips badge_ and so never reaches its children. They are shown one by one here, or
  // set_visible(true) in update() would reveal an empty box.
  eye->show();
  badgeLabel_.show();
  // Shown only while simulating, whatever the page's show_all does.
  badge_.set_no_show_all(true);
  pack_start(badge_, Gtk::PACK_SHRINK);

  headerIconButton(refresh_, "view-refresh-symbolic", "Atualizar Dados");
  refresh_.signal_clicked().connect([this] {
    if (actions_.refresh) actions_.refresh();
  });
  // pack_end fills from the right edge inwards, so the refresh button is outermost, then the
  // export, then the tenant slot.
  pack_end(refresh_, Gtk::PACK_SHRINK);
  export_.signal_clicked().connect([this] {
    if (actions_.exportCsv) actions_.exportCsv();
  });
  pack_end(export_, Gtk::PACK_SHRINK);
  pack_end(tenantSlot_, Gtk::PACK_SHRINK);
}

// Three keys have titles of their own, in English for the locale "en" and in Portuguese for any
// other; the remaining keys use the tab's label.
std::string ManagementDesktopHeader::titleFor(const Gtk::Widget& widget, const std::string& tabKey) {
  const AppLocalizations& texts = ConsoleLanguage::of(widget);
  const bool english = texts.localeName() == "en";
  if (tabKey == "tabModeration") return english ? "Content Moderation" : "Moderação de Conteúdo";
  if (tabKey == "tabCompliance") return english ? "Compliance Reports" : "Relatórios de Compliance";
  if (tabKey == "tabCommerce") return english ? "B2B Commerce" : "Comercial B2B";
  return ConsoleLanguage::tabLabel(texts, tabKey);
}

void ManagementDesktopHeader::update(const std::string& tabKey) {
  auto auth = sl().get<services::AuthService>();
  const bool simulating = auth->isSimulatingTenant();
  const auto& user = auth->currentUser();
  const bool isAdmin = user && user->role() == "admin";

  title_.set_text(tabKey.empty() ? "" : titleFor(*this, tabKey));
  if (simulating) {
    badgeLabel_.set_text("Modo Simulação: " + auth->configNotifier().value().appName());
  }
  badge_.set_visible(simulating);

  ui::WidgetDisposal::takeOutChildren(tenantSlot_);
  // Both pointers refer to buttons that were in the slot just emptied, so they are cleared before
  // a new one is made.
  exit_ = nullptr;
  switch_ = nullptr;
  // Simulation is tested first: an admin who is simulating gets the exit button and not the switch
  // button.
  if (simulating) {
    exit_ = Gtk::make_managed<Gtk::Button>("Sair da Simulação");
    exit_->set_image(*Gtk::make_managed<Gtk::Image>("application-exit-symbolic", Gtk::ICON_SIZE_BUTTON));
    exit_->set_always_show_image(true);
    exit_->signal_clicked().connect([this] {
      if (actions_.exitSimulation) actions_.exitSimulation();
    });
    tenantSlot_.pack_start(*exit_, Gtk::PACK_SHRINK);
  } else if (isAdmin) {
    switch_ = Gtk::make_managed<Gtk::Button>("Simular Vertical");
    switch_->set_image(*Gtk::make_managed<Gtk::Image>("object-flip-horizontal-symbolic", Gtk::ICON_SIZE_BUTTON));
    switch_->set_always_show_image(true);
    switch_->signal_clicked().connect([this] {
      if (actions_.switchTenant) actions_.switchTenant();
    });
    tenantSlot_.pack_start(*switch_, Gtk::PACK_SHRINK);
  }
  tenantSlot_.show_all();
  headerIconButton(export_, "document-save-symbolic", ConsoleLanguage::of(*this).consoleExportCsv());
}

std::string ManagementDesktopHeader::badgeText() const {
  // The label keeps its last text after a simulation ends, so the badge's own visible flag decides
  // whether that text counts.
  return badge_.get_visible() ? std::string(badgeLabel_.get_text()) : "";
}

}  // namespace quorlen::app
