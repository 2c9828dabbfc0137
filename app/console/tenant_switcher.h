#pragma once

#include <string>
#include <vector>

#include <gtkmm/box.h>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/ui/overlays/dialog_handle.h"
#include "platform/ui/theme/color.h"

namespace quorlen::app {

// A bottom sheet from which a platform operator moves the whole app to one
// of four demonstration tenants. The sheet holds no state: the check mark is
// read from the session when it is built.
class TenantSwitcher : public Gtk::Box {
 public:
  struct Tenant {
    std::string label;
    std::string description;
    ui::Color colour;
    std::string apiKey;
  };
  // The public tenant, two training tenants and the shop; the keys are settings.
  static std::vector<Tenant> tenants();

  // Opens the sheet above `console` and returns at once. A chosen row
  // switches the tenant; what follows the switch happens only while `alive`
  // holds and the console is still shown.
  static void show(Gtk::Widget& console, async::LifetimeToken::Weak alive);
  // What choosing a row does once the sheet is closed: switch, reload the
  // console, say how it went.
  static async::Task<void> choose(Gtk::Widget* console, async::LifetimeToken::Weak alive, Tenant tenant);

  // The sheet's content; closes with the index of the chosen row.
  explicit TenantSwitcher(ui::DialogHandle<int> handle);

  // Which row carries the check mark (-1: none).
  int selectedRow() const { return selected_; }
  // The row's button, to choose it.
  Gtk::Widget& row(int index) const { return *rows_.at(index); }

 private:
  ui::DialogHandle<int> handle_;
  int selected_ = -1;
  std::vector<Gtk::Widget*> rows_;
};

}  // namespace quorlen::app
