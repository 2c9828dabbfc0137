#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/menubutton.h>
#include <nlohmann/json.hpp>

#include "app/console/collaborator_pdi_card.h"
#include "app/core/l10n/app_localizations.h"

namespace quorlen::app {

// One employee of the employees tab: avatar, name and role, e-mail with the
// training badge, sector and region, and the menu of the four actions. With
// training progress on, the header toggles the expanded section: the
// development-plan card and one card per training entry. The row keeps no
// state; the tab rebuilds it when anything changes.
class EmployeeRow : public Gtk::Box {
 public:
  struct Actions {
    std::function<void()> toggle;
    // "edit_profile", "change_role", "copy_email" or "remove".
    std::function<void(const std::string& action)> menu;
  };

  // `pdi` is the expanded section's plan session (kept by the tab while the
  // row stays expanded, so a rebuilt row does not ask again).
  EmployeeRow(const nlohmann::json& employee, const std::vector<const nlohmann::json*>& entries, bool training,
              bool expanded, const AppLocalizations& texts, Actions actions,
              std::shared_ptr<CollaboratorPdiCard::Session> pdi = nullptr);

  // "--" without a value; local "dd/MM HH:mm" for an ISO-8601 text (one
  // without a zone is read as local time); any other text unchanged.
  static std::string formatDate(const nlohmann::json& value);
  // The entry card's status: "COMPLETO" (in the language) or the truncated
  // percentage.
  static std::string entryStatus(const nlohmann::json& entry, const AppLocalizations& texts);
  // The employee's id text, display name and e-mail as the row uses them.
  static std::string idOf(const nlohmann::json& employee);
  static std::string nameOf(const nlohmann::json& employee);
  static std::string emailOf(const nlohmann::json& employee);
  // The menu's role entry and the role it sends.
  static std::string nextRole(const nlohmann::json& employee);

  Gtk::MenuButton& menuButton() { return menu_; }
  // The header that toggles the expansion, or nullptr with training off.
  Gtk::Widget* toggle() const { return toggle_; }

 private:
  Gtk::MenuButton menu_;
  Gtk::Widget* toggle_ = nullptr;
};

}  // namespace quorlen::app
