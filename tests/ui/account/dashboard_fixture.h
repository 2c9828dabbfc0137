#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <nlohmann/json.hpp>

#include "app/core/l10n/localization_scope.h"
#include "platform/async/fake_clock.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/ui/shell/app_shell.h"
#include "platform/ui/state/state_scope.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {

// The learner's dashboard and its controls in a shown window, over a service
// locator filled against the test backend (demo tenants and accounts) and
// the real profile, badge and challenge state holders. The backend answers
// the learner's lists with what the test sets (routes added here).
class DashboardTest : public ::testing::Test {
 protected:
  static constexpr const char* kB2bUser = "bruno@acme.demo";

  DashboardTest();
  ~DashboardTest() override;

  void signIn(const std::string& email = kB2bUser);
  // Lists the backend answers from now on.
  void answerAssigned(int count);
  void answerCertificates(const nlohmann::json& certificates);
  void answerBadges(const nlohmann::json& badges);
  // Loads the learner's profile as the profile screen does. False when no
  // request for the learner's lists went out: the profile state's reads are
  // not there yet.
  bool loadLearnerProfile();
  // Fetches the badges once. False when no request went out.
  bool fetchBadges();

  // Puts `widget` on a page of its own above the home page.
  template <typename W>
  W& show(std::unique_ptr<W> widget) {
    W& shown = *widget;
    showPage(std::move(widget));
    return shown;
  }
  void showPage(std::unique_ptr<Gtk::Widget> widget);
  size_t requestsTo(const std::string& path) const;
  std::string topPageName() const;
  Gtk::Widget* topPage() const;

  // Every label text inside `widget`, in tree order.
  static std::vector<std::string> textsIn(Gtk::Widget& widget);
  static bool shows(Gtk::Widget& widget, const std::string& text);

  test::LogCapture logs;
  test::TestBackend backend;
  async::FakeClock clock;
  // The session's key store, for failures on demand.
  std::shared_ptr<storage::MemorySecureStore> secure = std::make_shared<storage::MemorySecureStore>(clock);
  Gtk::Window window;
  std::unique_ptr<ui::AppShell> shell;
  std::unique_ptr<ui::StateScope> scope;
  std::unique_ptr<LocalizationScope> language;

 private:
  std::unique_ptr<test::TempDir> dir_;
};

}  // namespace quorlen::app
