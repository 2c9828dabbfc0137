#include "app/commerce/product_sheet.h"

#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {

ProductSheet::ProductSheet(std::string productName, std::optional<std::string> productId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), productName_(std::move(productName)), productId_(std::move(productId)) {
  get_style_context()->add_class("product-sheet");
  ui::PlainText::set(name_, productName_);
  name_.set_line_wrap(true);
  name_.set_xalign(0);
  pack_start(name_, Gtk::PACK_SHRINK);
  if (productId_) {
    ui::PlainText::set(id_, "Código: " + *productId_);
    id_.set_xalign(0);
    id_.get_style_context()->add_class("dim-label");
    pack_start(id_, Gtk::PACK_SHRINK);
  }
  get_accessible()->set_name(productName_);
  show_all_children();
}

}  // namespace quorlen::app
