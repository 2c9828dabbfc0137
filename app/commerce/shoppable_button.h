#pragma once

#include <functional>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

namespace quorlen::app {

// The buy-now pill shown over a video ("COMPRAR AGORA" beside a cart); it
// slides in from the right when it first appears. A tap runs `onTap` and
// nothing else.
class ShoppableButton : public Gtk::Revealer {
 public:
  explicit ShoppableButton(std::function<void()> onTap);

  Gtk::Button& button() { return button_; }

 protected:
  void on_map() override;

 private:
  std::function<void()> onTap_;
  Gtk::Button button_;
  Gtk::Box row_;
  Gtk::Label cart_;
  Gtk::Label text_;
};

}  // namespace quorlen::app
