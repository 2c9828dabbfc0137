#pragma once

#include <functional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include "platform/ui/theme/color.h"

namespace quorlen::app {

// The question field of the tutor's views and its round send button: the
// field grows with its text up to `maxHeight`, then scrolls.
class AiChatComposer : public Gtk::Box {
 public:
  AiChatComposer(const char* hint, int maxHeight, std::function<void()> send);

  Gtk::TextView& input() { return input_; }
  Gtk::Button& sendButton() { return send_; }
  std::string text() const;
  void clear();
  // The field's hint and the button's name, in the view's language.
  void setTexts(const std::string& hint, const std::string& sendName);
  // The button takes the accent, and rests while an answer is awaited.
  void update(const ui::Color& accent, bool answering);

 private:
  Gtk::ScrolledWindow scroll_;
  Gtk::TextView input_;
  Gtk::Button send_;
  Glib::RefPtr<Gtk::CssProvider> sendStyle_;
};

}  // namespace quorlen::app
