#pragma once

#include <functional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace quorlen::app {

// The bar above the console's desktop tab area: the shown tab's title and,
// while an operator acts inside a tenant, the simulation badge; on the right
// the tenant action, the training report export and the refresh. It keeps
// no state: update() lays it out again from the console and the session.
class ManagementDesktopHeader : public Gtk::Box {
 public:
  struct Actions {
    std::function<void()> exitSimulation;
    std::function<void()> switchTenant;
    std::function<void()> exportCsv;
    std::function<void()> refresh;
  };

  explicit ManagementDesktopHeader(Actions actions);

  // `tabKey`: the selected key when the desktop table has it, else "".
  void update(const std::string& tabKey);

  // The title for a tab key in the language above `widget`.
  static std::string titleFor(const Gtk::Widget& widget, const std::string& tabKey);

  std::string title() const { return title_.get_text(); }
  // The badge's text, "" when not simulating.
  std::string badgeText() const;
  // nullptr when not offered.
  Gtk::Button* exitSimulationButton() const { return exit_; }
  Gtk::Button* switchTenantButton() const { return switch_; }
  Gtk::Button& exportButton() { return export_; }
  Gtk::Button& refreshButton() { return refresh_; }

 private:
  Actions actions_;
  Gtk::Label title_;
  Gtk::Box badge_;
  Gtk::Label badgeLabel_;
  Gtk::Box tenantSlot_;
  Gtk::Button* exit_ = nullptr;
  Gtk::Button* switch_ = nullptr;
  Gtk::Button export_;
  Gtk::Button refresh_;
};

}  // namespace quorlen::app
