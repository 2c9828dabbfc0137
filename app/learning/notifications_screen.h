#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "app/core/models/app_config.h"
#include "app/learning/notification_record.h"
#include "platform/async/clock.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class AppLocalizations;

// The signed-in user's in-app notifications: one row per record with its
// sentence and age, a tap marks one read, the app bar's button marks all.
// The list is read once when the page is made (again only after a failure,
// by the retry, or for a new session); signed out, the page offers the
// login instead. `config` is only handed to the login page.
//
// A tap shows the row read at once and turns it back when the backend
// refuses or cannot be reached; mark-all changes the rows only on the
// backend's 200. Both requests finish even when the page closes first.
class NotificationsScreen : public Gtk::Box {
 public:
  // `clock` gives the current time for the rows' ages.
  explicit NotificationsScreen(AppConfig config, async::Clock& clock = async::Clock::system());
  ~NotificationsScreen() override;

  const AppConfig& config() const { return config_; }

  // What the page shows, for tests and the accessibility tree.
  struct Row {
    Gtk::Button* button = nullptr;
    Gtk::Label* title = nullptr;
    Gtk::Label* age = nullptr;  // none without a readable time
    Gtk::Widget* leading = nullptr;
    Gtk::Widget* dot = nullptr;  // none when read
  };
  bool isLoading() const { return loading_; }
  bool loadFailed() const { return failed_; }
  const std::vector<NotificationRecord>& notifications() const { return records_; }
  bool isRead(std::size_t index) const;
  const std::vector<Row>& rows() const { return rows_; }
  ui::Rebuilder& body() { return body_; }
  Gtk::Label* titleLabel() const { return title_; }
  Gtk::Button* backButton() const { return back_; }
  Gtk::Button* markAllButton() const { return markAll_; }
  Gtk::Label* emptyLabel() const { return empty_; }
  Gtk::Button* loginButton() const { return login_; }
  Gtk::Label* failureLabel() const { return failure_; }
  Gtk::Button* retryButton() const { return retry_; }
  bool showsSpinner() const { return spinnerShown_; }

  // What a tap on a row, the mark-all button and the retry run.
  void tapRow(std::size_t index);
  void markAllAsRead();
  void retry();

 private:
  struct Mark;
  void fetchNotifications();
  async::Task<void> runFetch(std::uint64_t generation);
  void onSessionChanged();
  // The replies of the marks, awaited outside the page's scope; the page is
  // touched only while `page` lives.
  static async::Task<void> awaitMark(async::Task<int> sending, async::LifetimeToken::Weak page,
                                     NotificationsScreen* self, Mark mark);
  static async::Task<void> awaitMarkAll(async::Task<int> sending, async::LifetimeToken::Weak page,
                                        NotificationsScreen* self, std::uint64_t generation);
  void finishMark(const Mark& mark, bool accepted);
  void finishMarkAll(std::uint64_t generation, bool accepted);
  std::string userId() const;
  bool open() const;
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder);
  Gtk::Widget* buildAppBar(const AppLocalizations& l10n);
  Gtk::Widget* buildEmpty(const AppLocalizations* l10n, const AppLocalizations& texts);
  Gtk::Widget* buildFailure(const AppLocalizations& texts);
  Gtk::Widget* buildList(const AppLocalizations& texts);
  void openLogin();

  AppConfig config_;
  async::Clock& clock_;
  std::vector<NotificationRecord> records_;
  bool loading_ = true;
  bool failed_ = false;
  bool signedIn_ = false;
  // Bumped by every new read of the list (retry, session change): replies
  // and marks of an older list change nothing.
  std::uint64_t generation_ = 0;
  // Bumped by every confirmed mark-all: a refused single mark sent before it
  // must not turn its row back.
  std::uint64_t markAllCount_ = 0;
  bool markingAll_ = false;

  ui::Rebuilder body_;
  std::vector<Row> rows_;
  Gtk::Label* title_ = nullptr;
  Gtk::Button* back_ = nullptr;
  Gtk::Button* markAll_ = nullptr;
  Gtk::Label* empty_ = nullptr;
  Gtk::Button* login_ = nullptr;
  Gtk::Label* failure_ = nullptr;
  Gtk::Button* retry_ = nullptr;
  bool spinnerShown_ = false;

  async::LifetimeToken lifetime_;
  // Last member: its tasks go before the widgets they touch.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
