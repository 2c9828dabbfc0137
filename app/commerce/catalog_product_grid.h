#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glibmm/main.h>
#include <gtkmm/grid.h>
#include <gtkmm/scrolledwindow.h>
#include <nlohmann/json.hpp>

#include "app/commerce/catalog_grid.h"
#include "platform/ui/theme/color.h"

namespace quorlen::app {

class CatalogProductCard;

// One page of the shop: its products as cards laid out by CatalogGrid for
// the space the page gets. The cards are made again only when the grid's
// geometry changes.
class CatalogProductGrid : public Gtk::ScrolledWindow {
 public:
  using OpenProduct = std::function<void(const nlohmann::ordered_json&)>;

  CatalogProductGrid(std::vector<nlohmann::ordered_json> products, ui::Color primary, bool dark,
                     std::string placeholderImageUrl, OpenProduct open);
  ~CatalogProductGrid() override;

  const CatalogGrid& geometry() const { return geometry_; }
  const std::vector<std::unique_ptr<CatalogProductCard>>& cards() const { return cards_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void layOut();

  std::vector<nlohmann::ordered_json> products_;
  ui::Color primary_;
  bool dark_;
  std::string placeholderImageUrl_;
  OpenProduct open_;
  Gtk::Grid grid_;
  CatalogGrid geometry_;
  // After the grid: each card leaves the grid as it is destroyed.
  std::vector<std::unique_ptr<CatalogProductCard>> cards_;
  sigc::connection relayout_;
  bool laidOut_ = false;
};

}  // namespace quorlen::app
