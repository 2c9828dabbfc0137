#include "app/commerce/shoppable_button.h"

#include <gtkmm/cssprovider.h>

namespace quorlen::app {
namespace {

void styleShoppable(Gtk::Widget& widget, const char* css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

ShoppableButton::ShoppableButton(std::function<void()> onTap)
    : onTap_(std::move(onTap)), row_(Gtk::ORIENTATION_HORIZONTAL, 8), cart_("🛒"), text_("COMPRAR AGORA") {
  set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
  set_transition_duration(800);
  set_reveal_child(false);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_END);
  row_.pack_start(cart_, Gtk::PACK_SHRINK);
  row_.pack_start(text_, Gtk::PACK_SHRINK);
  button_.add(row_);
  button_.get_style_context()->add_class("shoppable-button");
  styleShoppable(button_,
                 "* { background-image: linear-gradient(135deg, #EF6C00, #C2185B); color: white;"
                 " border-radius: 12px; border: 1px solid rgba(255,255,255,0.2);"
                 " box-shadow: 0 4px 8px rgba(0,0,0,0.3); padding: 12px 16px; font-weight: bold;"
                 " font-size: 12px; letter-spacing: 1.1px; }");
  button_.get_accessible()->set_name("COMPRAR AGORA");
  button_.signal_clicked().connect([this] {
    if (onTap_) onTap_();
  });
  add(button_);
  show_all_children();
}

void ShoppableButton::on_map() {
  Gtk::Revealer::on_map();
  set_reveal_child(true);
}

}  // namespace quorlen::app
