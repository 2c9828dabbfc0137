#pragma once

#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <nlohmann/json.hpp>

namespace quorlen::app {

// The parts the reported-video cards and the tip queue's cards are built
// from, so both queues look and read alike. Widgets come back managed (owned
// by the container they are packed into); server text is set as plain text.
class ModerationCard {
 public:
  // The member `key` of a record when it is a text, else "".
  static std::string text(const nlohmann::json& record, const char* key);
  // The member `key` of a record when it is an object, else null.
  static const nlohmann::json* object(const nlohmann::json& record, const char* key);

  // The card itself: a rounded, lightly shaded column named `name`.
  static Gtk::Box* frame(const std::string& name);
  // The card's top row: `leading` (thumbnail or avatar), then a column of
  // lines that takes the rest of the width. Answers the column.
  static Gtk::Box* top(Gtk::Box& card, Gtk::Widget& leading);
  // A wrapping, left-aligned line; `css` holds label declarations.
  static Gtk::Label* label(const std::string& text, const std::string& css = {});
  // A button with an icon whose accessible name is its text; `css` holds
  // button declarations.
  static Gtk::Button* button(const std::string& text, const char* icon, const std::string& css = {});
};

}  // namespace quorlen::app
