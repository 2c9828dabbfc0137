#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <gtkmm/scrolledwindow.h>
#include <nlohmann/json.hpp>

#include "platform/ui/widgets/virtual_list.h"

namespace quorlen::app {

// A shop tab's rows: a scroller around a virtual list that builds the card of
// a record of the console state only when it comes into view.
class ShopAdminList : public Gtk::ScrolledWindow {
 public:
  // Read again for every row, so a row built late sees the records as they
  // are then.
  using Records = std::function<const std::vector<nlohmann::json>&()>;
  using Card = std::function<std::unique_ptr<Gtk::Widget>(const nlohmann::json& record)>;

  ShopAdminList(Records records, Card card, std::size_t rowCount, int rowEstimate);

  ui::VirtualList& rows() { return rows_; }

 private:
  ui::VirtualList rows_;
};

}  // namespace quorlen::app
