#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/switch.h>
#include <nlohmann/json.hpp>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"

namespace quorlen::ui {
class PullToRefresh;
}

namespace quorlen::app {

// The company's reminder rules (WhatsApp, escalation, days before the due
// date) and the learners whose training is overdue, each with a button that
// reminds them at once. Reads everything through NudgeService.
class NudgeSettingsTab : public Gtk::Box {
 public:
  // One overdue entry as shown; a value of the wrong JSON type reads as the default.
  struct OverdueRow {
    std::string userId;
    std::string videoId;
    std::string name;
    std::string avatar;
    std::string department;
    std::string title;
    std::int64_t daysOverdue = 1;
    std::string key;
  };
  static OverdueRow readRow(const nlohmann::json& item);
  // The first code point of the name (the user name when it is empty), upper-cased.
  static std::string avatarLetter(const std::string& fullName, const std::string& username);

  NudgeSettingsTab();
  ~NudgeSettingsTab() override;

  enum class View { Loading, Failed, Content };
  View view() const { return view_; }
  const std::vector<OverdueRow>& rows() const { return rows_; }
  bool nudged(const std::string& key) const { return nudgedKeys_.contains(key); }

  // Loads rules and report again (retry, pull, F5).
  void reload();
  Gtk::Label& errorLabel() { return errorLabel_; }
  Gtk::Button& retryButton() { return retry_; }
  Gtk::Switch& whatsAppSwitch() { return whatsApp_; }
  Gtk::Switch& escalateSwitch() { return escalate_; }
  Gtk::CheckButton& threeDaysTile() { return threeDays_; }
  Gtk::CheckButton& oneDayTile() { return oneDay_; }
  Gtk::Button& saveButton() { return save_; }
  Gtk::Label& countLabel() { return count_; }
  Gtk::Box& overdueList() { return overdue_; }
  // The reminder button of the row at `index`.
  Gtk::Button* remindButton(size_t index);
  ui::PullToRefresh& pull() { return *pull_; }

 private:
  async::Task<void> loadData();
  // Both run detached: the request finishes even if the console goes; the
  // tab is touched only while `alive`.
  async::Task<void> saveSettings(async::LifetimeToken::Weak alive);
  async::Task<void> sendNudge(async::LifetimeToken::Weak alive, std::string userId, std::string videoId,
                              std::string key);
  void showView();
  void showTexts();
  void showOverdue();
  void showNudged();
  bool onKey(GdkEventKey* event);

  View view_ = View::Loading;
  std::string errorText_;
  bool saving_ = false;
  bool loadRunning_ = false;
  bool started_ = false;
  // Days other than 3 and 1 that the loaded rules held; sent back first.
  std::vector<std::int64_t> otherIntervals_;
  std::vector<OverdueRow> rows_;
  std::set<std::string> nudgedKeys_;
  std::vector<Gtk::Button*> remindButtons_;

  Gtk::Stack stack_;
  Gtk::Spinner spinner_;
  Gtk::Box failure_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label errorLabel_;
  Gtk::Button retry_;
  ui::PullToRefresh* pull_ = nullptr;
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Label cardTitle_;
  Gtk::Label whatsAppTitle_, whatsAppSubtitle_, escalateTitle_, escalateSubtitle_, intervals_;
  Gtk::Switch whatsApp_;
  Gtk::Switch escalate_;
  Gtk::CheckButton threeDays_;
  Gtk::CheckButton oneDay_;
  Gtk::Button save_;
  Gtk::Label saveLabel_;
  Gtk::Spinner saveSpinner_;
  Gtk::Label overdueTitle_;
  Gtk::Label count_;
  Gtk::Box overdue_{Gtk::ORIENTATION_VERTICAL, 8};

  async::TaskScope tasks_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
