/*
 * Wraps the record and card callbacks into a virtual-list delegate that fetches the records,
 * checks the index and builds one card per call.
 */
#include "app/commerce/shop_admin_list.h"

#include <gtkmm/box.h>

namespace quorlen::app {
namespace {

ui::VirtualList::Delegate shopAdminDelegate(ShopAdminList::Records records, ShopAdminList::Card card) {
  ui::VirtualList::Delegate delegate;
  delegate.build = [records = std::move(records), card = std::move(card)](std::size_t index) {
    // The reference is used for this one call only, since the vector can change between two rows.
    const std::vector<nlohmann::json>& shown = records();
    // The list may be a step behind a change of the console state.
    if (index >= shown.size()) return std::unique_ptr<Gtk::Widget>(std::make_unique<Gtk::Box>());
    return card(shown[index]);
  };
  return delegate;
}

}  // namespace

ShopAdminList::ShopAdminList(Records records, Card card, std::size_t rowCount, int rowEstimate)
    : rows_(shopAdminDelegate(std::move(records), std::move(card)), ui::VirtualList::kDefaultMargin, rowEstimate) {
  // Rows take the width on offer; only the height scrolls.
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_vexpand(true);
  rows_.setRowCount(rowCount);
  add(rows_);
}

}  // namespace quorlen::app
