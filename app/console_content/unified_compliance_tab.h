#pragma once

#include <array>
#include <memory>

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include "platform/ui/state/listener_handle.h"

namespace quorlen::app {

// The compliance area of the desktop console: a bar of three tabs (the
// compliance dashboard, the attention report, the audit trail) over the
// chosen one. Only the shown sub-view exists: returning to a tab builds and
// loads it again. Tabs change by click or Ctrl+Page Up / Page Down. The tab
// names follow a language switch.
class UnifiedComplianceTab : public Gtk::Box {
 public:
  UnifiedComplianceTab();
  ~UnifiedComplianceTab() override;

  int currentIndex() const { return index_; }
  Gtk::Widget* currentView() const { return view_.get(); }
  Gtk::Button& tabButton(int index) { return *tabs_[static_cast<std::size_t>(index)]; }
  void select(int index);

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void applyTexts();

  Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL, 4};
  std::array<Gtk::Button*, 3> tabs_{};
  std::array<Gtk::Label*, 3> labels_{};
  std::unique_ptr<Gtk::Widget> view_;
  int index_ = -1;
};

}  // namespace quorlen::app
