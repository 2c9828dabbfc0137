#pragma once

#include <functional>
#include <string>

#include <optional>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <nlohmann/json.hpp>

#include "platform/ui/theme/color.h"

namespace quorlen::app {

// One company of the operators' list: name, business model and plan, its
// watch time, learners against seats and AI tokens against their limit, and
// the limits, audit and simulation actions.
class CompanyUsageCard : public Gtk::Box {
 public:
  struct Figures {
    std::string title;     // "appName", else "Empresa Sem Nome"
    std::string model;     // upper-cased, else "B2B"
    ui::Color modelColor;  // by the exact "social" / "niche", else b2b
    std::string modelIcon;
    std::string idLine;  // "ID: <id> | Plano: <plan>"
    bool hasId = false;
    std::string watch;      // "<minutes> min"
    std::string learners;   // "<users> (<active> ativos) / <seats>"
    std::string tokens;     // "<used> / <max> (<percent>%)"
    ui::Color tokensColor;  // from the unrounded percentage
  };
  static Figures figuresOf(const nlohmann::json& company);

  struct Actions {
    std::function<void()> editLimits;
    std::function<void()> openAudit;
    std::function<void()> simulate;
  };
  CompanyUsageCard(const nlohmann::json& company, Actions actions);

  const Figures& figures() const { return figures_; }
  Gtk::Button& editButton() { return edit_; }
  Gtk::Button& auditButton() { return audit_; }
  Gtk::Button& simulateButton() { return simulate_; }

 private:
  Figures figures_;
  Gtk::Button edit_;
  Gtk::Button audit_;
  Gtk::Button simulate_;
};

}  // namespace quorlen::app
