#pragma once

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/overlay.h>

#include "app/commerce/catalog_tab.h"
#include "app/commerce/sales_tab.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::app {

// The console's commerce tab in the wide layout: SALES and CATALOG sub-tabs
// and, on CATALOG only, a round add button that opens the add-product dialog
// and reloads the catalogue after a save.
class UnifiedCommerceTab : public Gtk::Overlay {
 public:
  UnifiedCommerceTab();
  ~UnifiedCommerceTab() override;

  int currentIndex() const { return currentIndex_; }
  void selectTab(int index);
  // The add button while it shows, else nullptr.
  Gtk::Button* addButton() const;
  SalesTab& sales() { return sales_; }
  CatalogTab& catalog() { return catalog_; }
  std::string tabLabel(int index) const;

 protected:
  void on_map() override;

 private:
  void updateLabels();
  static async::Task<void> showAddProductDialog(UnifiedCommerceTab* self, async::LifetimeToken::Weak alive);

  Gtk::Notebook tabs_;
  SalesTab sales_;
  CatalogTab catalog_;
  Gtk::Label salesLabel_;
  Gtk::Label catalogLabel_;
  Gtk::Button addButton_;
  int currentIndex_ = 0;
  ui::ListenerHandle language_;
  async::LifetimeToken lifetime_;
  // Last member: an open dialog's wait goes first.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
