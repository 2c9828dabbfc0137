#pragma once

#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <nlohmann/json.hpp>

#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

// The quick-buy sheet of a video's product, shown inside a bottom sheet: a
// teaser with a fixed demonstration price whose buy button closes the sheet
// and opens the checkout for the demonstration product.
class ProductSheet : public Gtk::Box {
 public:
  ProductSheet(std::string productName, std::optional<std::string> productId,
               std::optional<ui::DialogHandle<bool>> handle = std::nullopt);

  // The product the checkout is given: exactly "id" ("mock_id" without
  // one), "name", "price" 299.9 and "imageUrl" (the placeholder setting).
  static nlohmann::ordered_json demoProduct(const std::string& productName,
                                            const std::optional<std::string>& productId);

  const std::string& productName() const { return productName_; }
  const std::optional<std::string>& productId() const { return productId_; }
  Gtk::Label& bagIcon() { return bag_; }
  Gtk::Label& nameLabel() { return name_; }
  Gtk::Label& stockLabel() { return stock_; }
  Gtk::Label& priceLabel() { return price_; }
  Gtk::Button& buyButton() { return buy_; }
  Gtk::Button& continueButton() { return continue_; }

 private:
  void buy();

  std::string productName_;
  std::optional<std::string> productId_;
  std::optional<ui::DialogHandle<bool>> handle_;
  Gtk::Label bag_;
  Gtk::Label name_;
  Gtk::Label stock_;
  Gtk::Label price_;
  Gtk::Button buy_;
  Gtk::Button continue_;
};

}  // namespace quorlen::app
