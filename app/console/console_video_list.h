#pragma once

#include <memory>

#include <gtkmm/box.h>

#include <string>
#include <vector>
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

// The console's content tab until the video library comes: the company's
// videos by title, each with its translation dialog, and the batch upload.
// Shows what the console state holds; a failed read shows a failure line
// with a retry, never an empty library.
class ConsoleVideoList : public Gtk::Box {
 public:
  ConsoleVideoList();

  // The titles shown, in order.
  std::vector<std::string> titles() const;

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& self);

  ui::Rebuilder body_;
  std::vector<std::string> titles_;
};

}  // namespace quorlen::app
