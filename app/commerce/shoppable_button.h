#pragma once

#include <functional>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace quorlen::app {

// The buy-now pill shown over a video ("COMPRAR AGORA" beside a cart). The
// first time it is shown it fades in from the right (at once with animations
// off). A tap runs `onTap` and nothing else.
class ShoppableButton : public Gtk::Button {
 public:
  explicit ShoppableButton(std::function<void()> onTap);

  Gtk::Label& textLabel() { return text_; }

 protected:
  void on_map() override;
  void on_clicked() override;

 private:
  std::function<void()> onTap_;
  bool entered_ = false;
  Gtk::Box row_;
  Gtk::Label cart_;
  Gtk::Label text_;
};

}  // namespace quorlen::app
