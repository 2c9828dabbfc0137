#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/gestureswipe.h>
#include <gtkmm/label.h>
#include <gtkmm/levelbar.h>
#include <gtkmm/scrolledwindow.h>

#include "app/core/models/user_model.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/theme/color.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class GamificationProvider;

// The company's points rankings: colleagues (podium, positions from four on
// with a congratulation button, the own position pinned at the bottom) and
// department averages, monthly or accumulated. In works-council tenants only
// the departments show. Keeps only the period and the selected tab; the rest
// comes from the gamification state at every build.
class RankingScreen : public Gtk::Box {
 public:
  static constexpr int kCollaboratorsTab = 0;
  static constexpr int kDepartmentsTab = 1;
  // Rows from the fourth position are made in batches as the list scrolls.
  static constexpr std::size_t kRowBatch = 20;

  RankingScreen();
  ~RankingScreen() override;

  // Selects a tab as a click or a swipe does; a completed switch loads once.
  void selectTab(int index);
  int selectedTab() const { return tab_; }
  // Horizontal swipes switch tabs (none in works-council mode).
  Gtk::GestureSwipe* swipeGesture() const { return swipe_.get(); }
  bool hasTabs() const { return !worksCouncil_; }
  // "monthly" or "total"; choosing the current one does nothing.
  void selectType(const std::string& type);
  const std::string& type() const { return type_; }
  // The brand colour as the last build read it.
  ui::Color brandColor() const { return brand_; }

  // What the page shows, for tests and the accessibility tree.
  struct Place {
    Gtk::Widget* widget = nullptr;
    int position = 0;
    // The medal's gradient ring with the picture or initial inside it.
    Gtk::Widget* avatar = nullptr;
    Gtk::Label* name = nullptr;
    Gtk::Label* department = nullptr;
    Gtk::Label* xp = nullptr;
    bool own = false;
  };
  struct Row {
    std::size_t position = 0;
    Gtk::Label* positionLabel = nullptr;
    Gtk::Label* name = nullptr;
    Gtk::Label* department = nullptr;
    Gtk::Label* xp = nullptr;
    Gtk::Button* congratulate = nullptr;
    bool own = false;
  };
  struct DepartmentEntry {
    Gtk::Label* name = nullptr;
    Gtk::Label* figures = nullptr;
    Gtk::LevelBar* bar = nullptr;
  };
  Gtk::Label& titleLabel() { return title_; }
  Gtk::Button& collaboratorsTabButton() { return collaboratorsTab_; }
  Gtk::Button& departmentsTabButton() { return departmentsTab_; }
  ui::Rebuilder& body() { return body_; }
  bool showsSpinner() const { return spinnerShown_; }
  Gtk::Label* errorLabel() const { return error_; }
  Gtk::Button* monthlyButton() const { return monthly_; }
  Gtk::Button* totalButton() const { return total_; }
  Gtk::Label* emptyLabel() const { return empty_; }
  // Left to right (second, first, third); none for an empty place.
  const std::vector<std::optional<Place>>& podium() const { return podium_; }
  // The rows made so far, in order.
  const std::vector<Row>& rows() const { return rows_; }
  Gtk::ScrolledWindow* collaboratorsScroller() const { return scroller_; }
  Gtk::Widget* endSpace() const { return endSpace_; }
  Gtk::Label* footerName() const { return footerName_; }
  Gtk::Label* footerRank() const { return footerRank_; }
  Gtk::Label* footerXp() const { return footerXp_; }
  const std::vector<DepartmentEntry>& departments() const { return departments_; }
  Gtk::Label* noDepartmentsLabel() const { return noDepartments_; }
  // A failed read of the departments' ranking: its text and retry.
  Gtk::Label* departmentsFailureLabel() const { return departmentsFailure_; }
  Gtk::Button* departmentsRetryButton() const { return departmentsRetry_; }

 protected:
  void on_map() override;

 private:
  GamificationProvider* holder() const;
  void fetchData();
  async::Task<void> congratulate(async::LifetimeToken::Weak alive, std::string recipientId, std::string name);
  void showTab();
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder);
  std::unique_ptr<Gtk::Widget> buildCollaborators(const GamificationProvider& state);
  std::unique_ptr<Gtk::Widget> buildDepartments(const GamificationProvider& state);
  Gtk::Widget* buildTypeToggle();
  Gtk::Widget* buildPlace(const UserModel& user, int position);
  void addRows(std::size_t count);
  std::int64_t xpOf(const UserModel& user) const;
  bool isOwn(const UserModel& user) const;

  std::string type_ = "monthly";
  int tab_ = kCollaboratorsTab;
  bool worksCouncil_ = false;
  bool fetchedOnce_ = false;
  ui::Color brand_;

  Gtk::Label title_;
  Gtk::Box tabs_;
  Gtk::Button collaboratorsTab_;
  Gtk::Button departmentsTab_;
  ui::Rebuilder body_;
  Glib::RefPtr<Gtk::GestureSwipe> swipe_;
  Glib::RefPtr<Gtk::CssProvider> collaboratorsTabStyle_;
  Glib::RefPtr<Gtk::CssProvider> departmentsTabStyle_;

  bool spinnerShown_ = false;
  Gtk::Label* error_ = nullptr;
  Gtk::Button* monthly_ = nullptr;
  Gtk::Button* total_ = nullptr;
  Gtk::Label* empty_ = nullptr;
  std::vector<std::optional<Place>> podium_;
  std::vector<Row> rows_;
  Gtk::Box* rowList_ = nullptr;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  Gtk::Widget* endSpace_ = nullptr;
  Gtk::Label* footerName_ = nullptr;
  Gtk::Label* footerRank_ = nullptr;
  Gtk::Label* footerXp_ = nullptr;
  // The footer slides in once per page, not at every rebuild.
  bool footerEntered_ = false;
  std::vector<DepartmentEntry> departments_;
  Gtk::Label* noDepartments_ = nullptr;
  Gtk::Label* departmentsFailure_ = nullptr;
  Gtk::Button* departmentsRetry_ = nullptr;
  // The podium rises in once per page; a build during the rise goes on with
  // it (monotonic microseconds of its start, none before it).
  std::optional<gint64> podiumRiseUs_;
  // The leaderboard the rows are made from (a copy: the state may change
  // between batches).
  std::vector<UserModel> shownBoard_;

  async::LifetimeToken lifetime_;
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
