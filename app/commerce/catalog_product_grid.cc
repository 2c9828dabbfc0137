/*
 * Lays out the shop's cards in two steps: an allocation computes the geometry and stores it if it
 * changed, and an idle callback then builds the cards from geometry_. Several allocations before
 * the idle runs lead to one layout with the latest size.
 */
#include "app/commerce/catalog_product_grid.h"

#include <chrono>
#include <cmath>
#include <utility>

#include "app/commerce/catalog_product_card.h"
#include "platform/ui/widgets/entrance_animation.h"

namespace quorlen::app {

CatalogProductGrid::CatalogProductGrid(std::vector<nlohmann::ordered_json> products, ui::Color primary, bool dark,
                                       std::string placeholderImageUrl, OpenProduct open)
    : products_(std::move(products)),
      primary_(primary),
      dark_(dark),
      placeholderImageUrl_(std::move(placeholderImageUrl)),
      open_(std::move(open)) {
  get_style_context()->add_class("catalog-product-grid");
  // The grid follows the page's width, never the other way round: a page
  // that asked for the grid's width would grow the window with every layout.
  set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_AUTOMATIC);
  grid_.set_halign(Gtk::ALIGN_CENTER);
  grid_.set_valign(Gtk::ALIGN_START);
  add(grid_);
  show_all_children();
}

// The idle callback holds a bare this, so it must not outlive the grid.
CatalogProductGrid::~CatalogProductGrid() { relayout_.disconnect(); }

void CatalogProductGrid::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::ScrolledWindow::on_size_allocate(allocation);
  CatalogGrid next = CatalogGrid::forSize(allocation.get_width(), allocation.get_height());
  // Sizes are compared in whole pixels, so a change from 304.0 to 304.3 does not rebuild the
  // cards; laidOut_ keeps the first layout from being skipped.
  const bool same = laidOut_ && next.columns == geometry_.columns &&
                    std::lround(next.cardWidth) == std::lround(geometry_.cardWidth) &&
                    std::lround(next.cardHeight) == std::lround(geometry_.cardHeight);
  if (same) return;
  geometry_ = next;
  // Cards change size: not inside this allocation, which would loop.
  if (!relayout_.connected())
    relayout_ = Glib::signal_idle().connect([this] {
      layOut();
      // False ends the idle source after one run, so a later size change can queue another.
      return false;
    });
}

void CatalogProductGrid::layOut() {
  // The old cards must leave their cells before new ones are attached to the same places.
  cards_.clear();
  const int width = int(std::floor(geometry_.cardWidth));
  const int height = int(std::floor(geometry_.cardHeight));
  grid_.set_column_spacing(guint(geometry_.gap));
  grid_.set_row_spacing(guint(geometry_.gap));
  grid_.set_margin_start(int(geometry_.sideMargin));
  grid_.set_margin_end(int(geometry_.sideMargin));
  grid_.set_margin_top(int(geometry_.verticalMargin));
  grid_.set_margin_bottom(int(geometry_.verticalMargin));
  const bool firstLayout = !laidOut_;
  for (std::size_t i = 0; i < products_.size(); ++i) {
    // The click handler keeps this pointer, which holds because products_ is not changed after
    // construction.
    const nlohmann::ordered_json* product = &products_[i];
    auto card = std::make_unique<CatalogProductCard>(*product, primary_, dark_, width, height, placeholderImageUrl_,
                                                     [this, product] { open_(*product); });
    grid_.attach(*card, int(i % std::size_t(geometry_.columns)), int(i / std::size_t(geometry_.columns)));
    // Cards rebuilt after a resize appear without the entrance.
    if (firstLayout) {
      ui::EntranceAnimation::play(*card, {ui::EntranceAnimation::Effect::SlideUp, std::chrono::milliseconds(800),
                                          std::chrono::milliseconds(60 * i), 100});
    }
    cards_.push_back(std::move(card));
  }
  laidOut_ = true;
}

}  // namespace quorlen::app
