#pragma once

#include <functional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>

namespace quorlen::app {

class CompaniesUsageTab;
class HealthTab;

// The platform operators' dashboard. Standalone: a page with a title bar, a
// refresh of both loads and tabs for the companies and the health view (the
// first shown by `initialTab`). Embedded in a console tab: only the view
// `initialTab` names (1 health, else companies), and only its load starts.
class GlobalUsageDashboard : public Gtk::Box {
 public:
  // Called with a company's tenant key and display name when the operator acts inside it.
  using Impersonate = std::function<void(std::string apiKey, std::string appName)>;

  GlobalUsageDashboard(int initialTab, bool standalone, Impersonate onImpersonate = {});
  ~GlobalUsageDashboard() override;

  int initialTab() const { return initialTab_; }
  bool standalone() const { return standalone_; }
  const Impersonate& onImpersonate() const { return onImpersonate_; }

  // The views this dashboard holds (nullptr for the one an embedded
  // dashboard leaves out).
  CompaniesUsageTab* companiesTab() const { return companies_; }
  HealthTab* healthTab() const { return health_; }
  // Standalone only.
  Gtk::Notebook* tabs() { return standalone_ ? &tabs_ : nullptr; }
  Gtk::Button* refreshButton() { return standalone_ ? &refresh_ : nullptr; }
  Gtk::Label& titleLabel() { return title_; }

  // Reloads what this dashboard shows (the refresh button and F5).
  void refresh();

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  int initialTab_;
  bool standalone_;
  Impersonate onImpersonate_;
  CompaniesUsageTab* companies_ = nullptr;
  HealthTab* health_ = nullptr;
  Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button back_;
  Gtk::Label title_;
  Gtk::Button refresh_;
  Gtk::Notebook tabs_;
};

}  // namespace quorlen::app
