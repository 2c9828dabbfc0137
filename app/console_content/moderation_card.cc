/*
 * Reads optional members out of JSON records without throwing and builds the styled widgets of one
 * card. A card starts as the column from frame(); top() packs the first row into it and hands back
 * the column for its text lines. The widgets from label() and button() are still loose, so the
 * caller has to pack them. No state is kept between calls.
 */
#include "app/console_content/moderation_card.h"

#include <atkmm/object.h>

#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {

std::string ModerationCard::text(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return "";
  auto found = record.find(key);
  // A number, a null and a missing member all read as "": {"_id": 7} gives "" for "_id", so
  // callers need to test for empty only.
  return found != record.end() && found->is_string() ? found->get<std::string>() : "";
}

const nlohmann::json* ModerationCard::object(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return nullptr;
  auto found = record.find(key);
  // The pointer leads into `record` itself, so it is good only while that record lives unchanged.
  return found != record.end() && found->is_object() ? &*found : nullptr;
}

Gtk::Box* ModerationCard::frame(const std::string& name) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  card->set_name(name);
  // The theme's card: a white tint of its own vanished in the light scheme.
  card->get_style_context()->add_class("card");
  ui::addWidgetCss(*card, "box { border-radius: 12px; padding: 12px; }");
  return card;
}

Gtk::Box* ModerationCard::top(Gtk::Box& card, Gtk::Widget& leading) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->pack_start(leading, Gtk::PACK_SHRINK);
  auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  row->pack_start(*lines, Gtk::PACK_EXPAND_WIDGET);
  card.pack_start(*row, Gtk::PACK_SHRINK);
  return lines;
}

Gtk::Label* ModerationCard::label(const std::string& text, const std::string& css) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  if (!css.empty()) ui::addWidgetCss(*label, "label { " + css + " }");
  return label;
}

Gtk::Button* ModerationCard::button(const std::string& text, const char* icon, const std::string& css) {
  auto* button = Gtk::make_managed<Gtk::Button>(text);
  button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  // GTK settings can hide the image of a button that also has text; this keeps the icon shown.
  button->set_always_show_image(true);
  button->get_accessible()->set_name(text);
  if (!css.empty()) ui::addWidgetCss(*button, "button { " + css + " }");
  return button;
}

}  // namespace quorlen::app
