#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::app {

class ManagementDesktopHeader;
class ManagementSidebar;

// The management console of company administrators and platform operators.
// Which tabs exist comes from two tables (desktop, and windows narrower than
// 600 pixels) read from the session at each build; every tab's view is made
// by its table row. While the console state loads, a spinner replaces the
// whole page (so every view is made anew afterwards); while it holds an
// error, the error page with a retry does.
class ManagementScreen : public Gtk::Overlay {
 public:
  static constexpr int kNarrowWidth = 600;

  // One row of a tab table: key, icon name, and the view's builder.
  struct TabDefinition {
    std::string key;
    std::string icon;
    std::function<std::unique_ptr<Gtk::Widget>()> builder;
  };

  enum class Page { None, Loading, Error, Desktop, Narrow };

  explicit ManagementScreen(std::optional<std::string> initialTab = std::nullopt);
  ~ManagementScreen() override;

  // The key of the tab opened first ("tabObservability", "tabSkillGap", …).
  const std::optional<std::string>& initialTab() const { return initialTab_; }

  // A new desktop table for the session in force.
  std::vector<TabDefinition> initializeDesktopTabs();
  // A tab's label in the console's language ("" for keys without one).
  std::string tabLabel(const std::string& key) const;

  // ---- What is shown (read by tests and the accessibility tree) -----------
  Page page() const { return page_; }
  // True while a rebuild for a change already seen is still to run.
  bool buildPending() const { return buildIdle_.connected(); }
  const std::string& selectedDesktopTabKey() const { return selectedDesktopTabKey_; }
  bool isMobile() const { return isMobile_; }
  // The desktop views by key, as the stack holds them.
  const std::map<std::string, Gtk::Widget*>& desktopViews() const { return views_; }
  Gtk::Widget* visibleDesktopView() const;
  ManagementSidebar* sidebar() const { return sidebar_; }
  ManagementDesktopHeader* header() const { return header_; }
  // The narrow table's keys, the shown index, its page and its tab buttons.
  std::vector<std::string> narrowTabKeys() const;
  int narrowIndex() const { return narrowIndex_; }
  Gtk::Widget* narrowPage() const { return narrowPage_; }
  Gtk::Button* narrowTab(int index) const;
  bool narrowTabBarScrolls() const { return narrowScrolls_; }
  Gtk::Button* narrowBackButton() const { return narrowBack_; }
  Gtk::Button* narrowSwitchTenantButton() const { return narrowSwitch_; }
  Gtk::Button* narrowRefreshButton() const { return narrowRefresh_; }
  std::string narrowTitle() const;
  // The add button over the narrow "tabCatalog" page (nullptr otherwise).
  Gtk::Button* addProductButton() const;
  std::string errorText() const;
  Gtk::Button* retryButton() const { return retry_; }

  // The console's answer to a sidebar choice: "go_back", "exit_simulation",
  // "logout", or a tab key.
  void onItemSelected(const std::string& key);
  // The operators' dashboard hands a company's tenant key and name here.
  void handleImpersonateCompany(std::string apiKey, std::string appName);

 protected:
  void on_map() override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void initializeTabs(bool narrow);
  bool decideNarrow() const;
  void scheduleBuild();
  void build();
  void showPage(std::unique_ptr<Gtk::Widget> page, Page kind);
  void buildLoadingPage();
  void buildErrorView(const std::string& message);
  void buildDesktop();
  void buildNarrow();
  void showNarrowPage();
  void updateAddButton();
  void startLoad();
  void selectNarrow(int index);
  // The route this console is on, and whether a page lies beneath it.
  bool hasPageBeneath() const;
  void goBack();

  static async::Task<void> impersonate(ManagementScreen* self, async::LifetimeToken::Weak alive, std::string apiKey,
                                       std::string appName);
  static async::Task<void> exitSimulation(ManagementScreen* self, async::LifetimeToken::Weak alive);
  static async::Task<void> logout(ManagementScreen* self, async::LifetimeToken::Weak alive);
  static async::Task<void> showAddProductDialog(ManagementScreen* self, async::LifetimeToken::Weak alive);

  std::optional<std::string> initialTab_;
  std::string selectedDesktopTabKey_;
  std::vector<TabDefinition> tabs_;
  int narrowIndex_ = 0;
  bool isInitialized_ = false;
  bool isMobile_ = false;
  bool isSidebarCollapsed_ = false;
  bool loadStarted_ = false;
  // A load or save began since the last build.
  bool loadSeen_ = false;

  Gtk::Box root_;
  std::unique_ptr<Gtk::Widget> pageWidget_;
  Page page_ = Page::None;
  // Desktop layout.
  ManagementSidebar* sidebar_ = nullptr;
  ManagementDesktopHeader* header_ = nullptr;
  Gtk::Stack* stack_ = nullptr;
  std::map<std::string, Gtk::Widget*> views_;
  // Narrow layout.
  Gtk::Box* narrowBody_ = nullptr;
  Gtk::Widget* narrowPage_ = nullptr;
  std::vector<Gtk::Button*> narrowTabs_;
  bool narrowScrolls_ = false;
  Gtk::Button* narrowBack_ = nullptr;
  Gtk::Button* narrowSwitch_ = nullptr;
  Gtk::Button* narrowRefresh_ = nullptr;
  Gtk::Label* narrowTitle_ = nullptr;
  Glib::RefPtr<Gtk::GestureDrag> narrowSwipe_;
  Gtk::Button addButton_;
  // Error page.
  Gtk::Label* errorLabel_ = nullptr;
  Gtk::Button* retry_ = nullptr;

  sigc::connection buildIdle_;
  sigc::connection firstFrame_;
  sigc::connection loadIdle_;
  std::vector<ui::ListenerHandle> listening_;
  async::TaskScope tasks_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
