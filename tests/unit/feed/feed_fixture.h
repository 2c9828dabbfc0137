#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commerce/ecommerce_service.h"
#include "app/core/dot_env.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/feed/interaction_service.h"
#include "app/feed/poa_service.h"
#include "app/feed/quiz_service.h"
#include "platform/async/fake_clock.h"
#include "platform/log/log.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_catalogue.h"
#include "tests/backend/sample_data_feed.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::services {

// The feed's backend clients against the test backend with the demo data
// (accounts, catalogue and the feed's routes). Routes a test adds win over
// the demo's; backend.reset() drops the demo altogether. A second set of
// services talks to a base address that refuses every connection.
class FeedFixture : public ::testing::Test {
 protected:
  static constexpr const char* kLearnerEmail = "bruno@acme.demo";
  static constexpr const char* kManagerEmail = "carla@acme.demo";
  static constexpr const char* kToken = "demo-token-b2b-user";
  // Nothing listens on port 1 of the loopback address.
  static constexpr const char* kRefusingBase = "http://127.0.0.1:1";

  struct Services {
    std::unique_ptr<ApiService> api;
    std::unique_ptr<QuizService> quiz;
    std::unique_ptr<InteractionService> interactions;
    std::unique_ptr<PoaService> poa;
    std::unique_ptr<EcommerceService> shop;
  };

  FeedFixture() {
    test::installSampleData(backend);
    test::installCatalogueSampleData(backend);
    test::installFeedSampleData(backend);
    preferences = storage::PreferencesStore::open(dir.path() / "preferences.json");
    refusing = build(kRefusingBase);
    live = build(backend.baseUrl());
    auth = std::make_unique<AuthService>(*live.api, *preferences, secure, clock);
    for (Services* s : {&live, &refusing}) {
      s->api->setSession(auth.get());
      s->quiz = std::make_unique<QuizService>(*auth, *s->api);
      s->interactions = std::make_unique<InteractionService>(*auth, *s->api);
      s->poa = std::make_unique<PoaService>(*auth, *s->api);
      s->shop = std::make_unique<EcommerceService>(*auth, *s->api);
    }
  }
  ~FeedFixture() override { app::DotEnv::instance().reset({}); }

  void signIn(const char* email = kLearnerEmail) {
    ASSERT_EQ(run(auth->login(email, "demo1234")), std::nullopt) << logs.joined();
  }

  template <typename T>
  T run(async::Task<T>&& task) {
    return test::await(task);
  }

  std::vector<test::RecordedRequest> requestsTo(const std::string& path) const {
    std::vector<test::RecordedRequest> found;
    for (auto& r : backend.requests()) {
      if (r.path == path) found.push_back(r);
    }
    return found;
  }

  // The one request made to `path`; fails the test when there is not exactly one.
  test::RecordedRequest onlyRequestTo(const std::string& path) const {
    auto found = requestsTo(path);
    EXPECT_EQ(found.size(), 1u) << path;
    return found.empty() ? test::RecordedRequest{} : found.front();
  }

  // Whether some log line carries the token, or had to have it masked.
  bool logsShowToken(const test::LogCapture& lines) const {
    const std::string all = lines.joined();
    return all.find(kToken) != std::string::npos || all.find(log::kRedacted) != std::string::npos;
  }

  test::LogCapture logs;
  test::TempDir dir;
  test::TestBackend backend;
  async::FakeClock clock;
  storage::MemorySecureStore secure{clock};
  std::unique_ptr<storage::PreferencesStore> preferences;
  Services live;
  Services refusing;
  std::unique_ptr<AuthService> auth;

 private:
  // The base address comes from ".env" when the service is built.
  Services build(const std::string& base) {
    app::DotEnv::instance().reset({{"API_BASE_URL", base}});
    Services s;
    s.api = std::make_unique<ApiService>(clock);
    return s;
  }
};

}  // namespace quorlen::services
