/*
 * Puts the sales and catalogue tabs in a notebook with a floating add button laid over it. The
 * notebook's switch signal sets both currentIndex_ and the button's visibility, so clicks and
 * selectTab() take the same path. A click on the button starts a task in tasks_ that waits for the
 * dialog and, after a save, has the provider fetch the catalogue again.
 */
#include "app/commerce/unified_commerce_tab.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>

#include "app/commerce/add_product_dialog.h"
#include "app/commerce/shop_admin_style.h"
#include "app/console/console_language.h"
#include "app/console/management_provider.h"
#include "app/core/l10n/localization_scope.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

// The label stays the caller's member, so updateLabels() can change it later; only the box and the
// icon are managed.
Gtk::Widget* commerceTabHead(const char* icon, Gtk::Label& label) {
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  head->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
  head->pack_start(label, Gtk::PACK_SHRINK);
  head->show_all();
  return head;
}

}  // namespace

UnifiedCommerceTab::UnifiedCommerceTab() {
  tabs_.append_page(sales_, *commerceTabHead("emblem-shared-symbolic", salesLabel_));
  tabs_.append_page(catalog_, *commerceTabHead("package-x-generic-symbolic", catalogLabel_));
  ShopAdminStyle::apply(tabs_, "tab:not(:checked) { opacity: 0.6; }");
  // The chosen tab's label, inside the tab: a notebook's own provider would not reach it.
  tabs_.get_style_context()->add_class("commerce-tabs");
  ui::addScreenCss("notebook.commerce-tabs tab:checked label { color: " + ui::inkCss(std::string("#448AFF")) + "; }");
  tabs_.signal_switch_page().connect([this](Gtk::Widget*, guint page) {
    currentIndex_ = int(page);
    // Page 1 is the catalogue by the order of the append_page calls above; moving them means
    // changing this test and tabLabel() too.
    addButton_.set_visible(currentIndex_ == 1);
  });
  add(tabs_);

  addButton_.set_image(*Gtk::make_managed<Gtk::Image>("list-add-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR));
  addButton_.get_accessible()->set_name("Adicionar Produto");
  addButton_.set_tooltip_text("Adicionar Produto");
  addButton_.set_halign(Gtk::ALIGN_END);
  addButton_.set_valign(Gtk::ALIGN_END);
  addButton_.set_margin_end(24);
  addButton_.set_margin_bottom(24);
  ShopAdminStyle::apply(addButton_,
                        "* { background-image: none; background-color: #448AFF; color: white; border-radius: 28px;"
                        " min-width: 56px; min-height: 56px; }");
  // Without this the show_all_children() below would bring the button up on the sales tab.
  addButton_.set_no_show_all(true);
  addButton_.signal_clicked().connect([this] { tasks_.spawn(showAddProductDialog(this, lifetime_.weak())); });
  add_overlay(addButton_);
  updateLabels();
  show_all_children();
}

// Ends the language listener while the labels it writes to still exist.
UnifiedCommerceTab::~UnifiedCommerceTab() { language_ = {}; }

void UnifiedCommerceTab::on_map() {
  Gtk::Overlay::on_map();
  // The tab is mapped many times, so the test keeps a single listener; when no scope is found, the
  // next map tries again.
  if (!language_.connected()) {
    if (auto* scope = LocalizationScope::of(*this)) language_ = scope->addListener([this] { updateLabels(); });
  }
  updateLabels();
}

void UnifiedCommerceTab::updateLabels() {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  salesLabel_.set_text(texts.shopAdminSalesTab());
  catalogLabel_.set_text(texts.shopAdminCatalogTab());
}

void UnifiedCommerceTab::selectTab(int index) { tabs_.set_current_page(index); }

Gtk::Button* UnifiedCommerceTab::addButton() const {
  return addButton_.get_visible() ? const_cast<Gtk::Button*>(&addButton_) : nullptr;
}

std::string UnifiedCommerceTab::tabLabel(int index) const {
  return index == 0 ? salesLabel_.get_text() : catalogLabel_.get_text();
}

async::Task<void> UnifiedCommerceTab::showAddProductDialog(UnifiedCommerceTab* self, async::LifetimeToken::Weak alive) {
  std::optional<bool> saved = co_await AddProductDialog::show(*self);
  // The wait may outlast the tab, so `alive` is tested before *self is touched, and this order
  // must stay. No answer, or false, leaves the catalogue as it is.
  if (!saved || !*saved || !alive.alive() || !ui::WidgetLifetime::pageShown(*self)) co_return;
  if (auto* provider = ui::StateScope::maybeRead<ManagementProvider>(*self)) async::detach(provider->fetchCatalog());
}

}  // namespace quorlen::app
