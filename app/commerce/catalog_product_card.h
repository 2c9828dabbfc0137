#pragma once

#include <functional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <nlohmann/json.hpp>

#include "platform/ui/theme/color.h"

namespace quorlen::app {

class AppNetworkImage;

// One product of the shop's grid: picture with its kind badge, name, the
// cause's organisation, the price in coins and the button that opens the
// checkout. Sized by the grid.
class CatalogProductCard : public Gtk::Box {
 public:
  CatalogProductCard(const nlohmann::ordered_json& product, ui::Color primary, bool dark, int width, int height,
                     std::string placeholderImageUrl, std::function<void()> onBuy);

  // What the card shows, for tests and the accessibility tree.
  Gtk::Label& nameLabel() { return name_; }
  Gtk::Label* badgeLabel() const { return badge_; }
  Gtk::Label* organisationLabel() const { return organisation_; }
  Gtk::Label& priceLabel() { return price_; }
  Gtk::Button& buyButton() { return buy_; }
  const std::string& imageUrl() const { return imageUrl_; }

 private:
  Gtk::Overlay picture_;
  Gtk::Label* badge_ = nullptr;
  Gtk::Label name_;
  Gtk::Label* organisation_ = nullptr;
  Gtk::Label price_;
  Gtk::Button buy_;
  std::string imageUrl_;
};

}  // namespace quorlen::app
