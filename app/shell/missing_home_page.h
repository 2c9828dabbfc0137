#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace quorlen::app {

// Stands where a home page would be when the home library cannot be opened
// (a broken installation): says so instead of failing the whole program.
class MissingHomePage : public Gtk::Box {
 public:
  MissingHomePage();

  const Gtk::Label& message() const { return message_; }

 private:
  Gtk::Label message_;
};

}  // namespace quorlen::app
