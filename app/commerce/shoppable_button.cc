/*
 * Lays out a cart and a caption in one button, styles it and passes clicks to the given callback.
 * GTK calls on_map() and on_clicked(), and each runs the base class first.
 */
#include "app/commerce/shoppable_button.h"

#include <chrono>
#include <utility>

#include <atkmm/object.h>

#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/entrance_animation.h"

namespace quorlen::app {

ShoppableButton::ShoppableButton(std::function<void()> onTap)
    : onTap_(std::move(onTap)), row_(Gtk::ORIENTATION_HORIZONTAL, 8), cart_("🛒"), text_("COMPRAR AGORA") {
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_END);
  row_.pack_start(cart_, Gtk::PACK_SHRINK);
  row_.pack_start(text_, Gtk::PACK_SHRINK);
  add(row_);
  get_style_context()->add_class("shoppable-button");
  ui::addWidgetCss(*this,
                   "* { background-image: linear-gradient(135deg, #EF6C00, #C2185B); color: white;"
                   " border-radius: 12px; border: 1px solid rgba(255,255,255,0.2);"
                   " box-shadow: 0 4px 8px rgba(0,0,0,0.3); padding: 12px 16px; font-weight: bold;"
                   " font-size: 12px; letter-spacing: 1.1px; }");
  ui::addWidgetCss(cart_, "* { color: white; font-size: 18px; }");
  get_accessible()->set_name("COMPRAR AGORA");
  row_.show_all();
}

void ShoppableButton::on_map() {
  Gtk::Button::on_map();
  // Mapping happens again whenever the button is hidden and shown, so the flag lets the entrance
  // play once per object.
  if (entered_) return;
  entered_ = true;
  ui::EntranceAnimation::play(*this, {ui::EntranceAnimation::Effect::SlideLeft, std::chrono::milliseconds(800),
                                      std::chrono::milliseconds(0), 100});
}

void ShoppableButton::on_clicked() {
  Gtk::Button::on_clicked();
  // Calling an empty std::function throws, so a button made without a callback stops here.
  if (onTap_) onTap_();
}

}  // namespace quorlen::app
