#include "app/commerce/gift_sheet.h"

#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {

GiftSheet::GiftSheet(std::string videoId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), videoId_(std::move(videoId)), title_("Enviar presente") {
  get_style_context()->add_class("gift-sheet");
  title_.set_xalign(0);
  pack_start(title_, Gtk::PACK_SHRINK);
  ui::PlainText::set(video_, "Vídeo: " + videoId_);
  video_.set_xalign(0);
  video_.get_style_context()->add_class("dim-label");
  pack_start(video_, Gtk::PACK_SHRINK);
  get_accessible()->set_name("Enviar presente");
  show_all_children();
}

}  // namespace quorlen::app
