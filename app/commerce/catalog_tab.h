#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <nlohmann/json.hpp>

#include "platform/ui/widgets/rebuilder.h"
#include "platform/ui/widgets/virtual_list.h"

namespace quorlen::app {

class AppLocalizations;

// The shop's products in the console: item count and the number of distinct
// tags over one card per product. Reads the console state only; a failed
// read shows a failure line with a retry instead of "no products".
class CatalogTab : public Gtk::Box {
 public:
  CatalogTab();

  // Distinct texts among all products' "tags", compared exactly.
  static std::size_t distinctTagCount(const std::vector<nlohmann::json>& products);

  std::string itemCountText() const { return items_ ? items_->get_text() : ""; }
  std::string tagCountText() const { return tags_ ? tags_->get_text() : ""; }
  // The empty text or the failure line; "" while the list shows.
  std::string messageText() const { return message_ ? message_->get_text() : ""; }
  Gtk::Button* retryButton() const { return retry_; }
  ui::VirtualList* list() const { return list_; }

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& self);
  static std::unique_ptr<Gtk::Widget> buildProductCard(const nlohmann::json& product, const AppLocalizations& texts);

  ui::Rebuilder body_;
  Gtk::Label* items_ = nullptr;
  Gtk::Label* tags_ = nullptr;
  Gtk::Label* message_ = nullptr;
  Gtk::Button* retry_ = nullptr;
  ui::VirtualList* list_ = nullptr;
};

}  // namespace quorlen::app
