#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/scrolledwindow.h>
#include <nlohmann/json.hpp>

#include "app/console/collaborator_pdi_card.h"
#include "app/console/employee_directory.h"
#include "platform/async/lifetime_token.h"
#include "platform/ui/widgets/virtual_list.h"

namespace quorlen::app {

class AppLocalizations;
class EmployeeRow;
class ManagementProvider;

// The company's people (console tab): statistic cards, search, import,
// role chips, order, sector and region filters, and one row per employee
// that passes them. Everything comes from the console state; the tab keeps
// its choices across its notifications and starts afresh only when the
// console makes a new tab. Rows exist only near the view (a virtual list),
// and the figures and filters are computed from an index made once per
// change of the lists.
class EmployeesTab : public Gtk::ScrolledWindow {
 public:
  EmployeesTab();
  ~EmployeesTab() override;

  // Lays out again now instead of on the next idle (tests, bench).
  void refreshNow();
  bool refreshPending() const { return idle_.connected(); }

  // What is shown, for tests.
  const std::vector<std::size_t>& listed() const { return listed_; }
  // The record of the n-th listed employee.
  const nlohmann::json& listedEmployee(std::size_t position) const;
  ui::VirtualList& list() { return list_; }
  EmployeeRow* rowAt(std::size_t position) const;
  int cardColumns() const { return columns_; }
  Gtk::Widget& cardsArea() { return cards_; }
  Gtk::Label& emptyText() { return empty_; }
  Gtk::Entry& searchField() { return search_; }
  Gtk::Button& importButton() { return import_; }
  Gtk::Button& roleChip(EmployeeRoleFilter role);
  Gtk::MenuButton& sortMenu() { return sort_; }
  Gtk::MenuButton& departmentMenu() { return department_; }
  Gtk::MenuButton& regionMenu() { return region_; }
  // The explanation panel of a card ("Ativos", "Conclusões"), or nullptr.
  Gtk::Widget* statPanel(const std::string& label) const;
  Gtk::Button* statInfo(const std::string& label) const;
  const std::optional<std::string>& pinnedStat() const { return pinned_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void attach();
  void scheduleRefresh();
  void buildCards(const AppLocalizations& texts, bool training);
  // `shorten`: the text may be cut with "…" to fit; otherwise the button
  // keeps its whole text and its row wraps instead.
  void setButtonContent(Gtk::Button& button, const char* icon, const std::string& text, bool highlighted, bool arrow,
                        bool shorten = true);
  void updateControls(const AppLocalizations& texts, bool training);
  void fillMenu(Gtk::MenuButton& button, const std::vector<std::pair<std::string, std::function<void()>>>& entries);
  void updatePanels();
  void setStatHover(std::map<std::string, bool>& flags, const std::string& label, bool on);
  void toggleExpanded(const std::string& id);
  void onMenuAction(const std::string& action, const nlohmann::json& employee);
  void showCsvImportDialog();
  bool trainingEnabled() const;

  ManagementProvider* provider_ = nullptr;
  EmployeeDirectory directory_;
  std::vector<std::size_t> listed_;
  EmployeeQuery query_;
  std::set<std::string> expanded_;
  // Plan sessions of the expanded rows: one request per expansion.
  std::map<std::string, std::shared_ptr<CollaboratorPdiCard::Session>> pdiSessions_;
  std::optional<std::string> pinned_;
  std::map<std::string, bool> hoverInfo_;
  std::map<std::string, bool> hoverPanel_;
  std::map<std::string, Gtk::Widget*> panels_;
  std::map<std::string, Gtk::Button*> infos_;
  bool listsDirty_ = true;
  bool cardsDirty_ = true;
  bool rowsOnly_ = false;
  int columns_ = 0;
  int cardsWidth_ = -1;

  Gtk::Box surface_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Box cards_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box searchRow_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Entry search_;
  Gtk::Button import_;
  Gtk::Box chipRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button chipAll_;
  Gtk::Button chipManagers_;
  Gtk::Button chipCollaborators_;
  Gtk::MenuButton sort_;
  Gtk::Box filterRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label filterLabel_;
  Gtk::MenuButton department_;
  Gtk::MenuButton region_;
  Gtk::Label empty_;
  ui::VirtualList list_;
  // Contents owned here and replaced whole (removing managed children would
  // leave them alive); declared after their parents so they go first.
  std::unique_ptr<Gtk::Widget> cardsContent_;
  std::map<Gtk::Button*, std::unique_ptr<Gtk::Widget>> buttonContents_;
  sigc::connection idle_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
