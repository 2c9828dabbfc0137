#pragma once

#include <memory>

#include <nlohmann/json.hpp>

#include "app/core/locator/service_locator.h"
#include "app/creation/ai_curator_dashboard_screen.h"
#include "app/creation/ai_moderation_provider.h"
#include "platform/ui/theme/colors.h"
#include "tests/ui/account/dashboard_fixture.h"

namespace quorlen::app {

// The curation tab on a page of the dashboard fixture, reading the real
// draft state holder; the backend's draft routes are set per test.
class CuratorTest : public DashboardTest {
 public:
  static constexpr const char* kManager = "carla@acme.demo";
  static constexpr const char* kDrafts = "/api/b2b/ai-moderation/drafts";

  // A draft as the backend lists it.
  static nlohmann::ordered_json draft(const char* id, const char* title) {
    return {{"_id", id},
            {"titulo", title},
            {"hasQuiz", false},
            {"createdAt", "2026-12-01T10:20:30.000Z"},
            {"transcript", "Roteiro de " + std::string(title)},
            {"url", "https://media.example.test/drafts/" + std::string(id) + ".mp4"}};
  }

  CuratorTest() {
    scope->registerFactory<AiModerationProvider>([] { return sl().get<AiModerationProvider>(); });
  }

 protected:
  AiModerationProvider& moderation() { return scope->get<AiModerationProvider>(); }

  void answerDrafts(const nlohmann::ordered_json& drafts) {
    backend.on("GET", kDrafts, test::Reply::json(200, drafts));
  }

  // Shows the tab and waits until its first load has been shown.
  AiCuratorDashboardScreen& openCurator() {
    const size_t before = requestsTo(kDrafts);
    AiCuratorDashboardScreen& screen = show(std::make_unique<AiCuratorDashboardScreen>());
    EXPECT_TRUE(test::pumpUntil([&] { return requestsTo(kDrafts) > before; }));
    settle(screen);
    return screen;
  }

  void settle(AiCuratorDashboardScreen& screen) {
    EXPECT_TRUE(test::pumpUntil(
        [&] { return !moderation().isLoading() && !screen.body().rebuildPending() && !screen.showsSpinner(); }));
  }
};

}  // namespace quorlen::app
