/*
 * Builds the track client stack, from storage and API up to the provider, against a test backend,
 * and filters the requests and log lines it records. The base URL travels through the process-wide
 * DotEnv instance, so it is set before the ApiService is built and cleared again in the
 * destructor.
 */
#include "tests/unit/learning/track_backend_fixture.h"

#include <optional>

#include "app/core/dot_env.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_tracks.h"

namespace quorlen::app {

TrackBackendFixture::TrackBackendFixture() {
  test::installSampleData(backend);
  test::installTrackSampleData(backend);
  DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
  api = std::make_unique<services::ApiService>(clock);
  preferences = storage::PreferencesStore::open(dir.path() / "preferences.json");
  auth = std::make_unique<services::AuthService>(*api, *preferences, secure, clock);
  // Set afterwards because AuthService itself needs the ApiService to be constructed.
  api->setSession(auth.get());
  service = std::make_unique<services::TrackService>(*auth, *api);
  provider = std::make_unique<TrackProvider>(*service);
}

TrackBackendFixture::~TrackBackendFixture() { DotEnv::instance().reset({}); }

void TrackBackendFixture::signIn(const char* email) {
  // A failed ASSERT leaves only this function; the calling test runs on.
  ASSERT_EQ(test::await(auth->login(email, "demo1234")), std::nullopt) << logs.joined();
}

std::vector<test::RecordedRequest> TrackBackendFixture::trackRequests() const {
  std::vector<test::RecordedRequest> found;
  for (auto& r : backend.requests()) {
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    if (r.path.rfind("/api/tracks", 0) == 0 || r.path.rfind("/api/b2b/tracks", 0) == 0) found.push_back(r);
  }
  return found;
}

std::vector<std::string> TrackBackendFixture::errorLines() const {
  std::vector<std::string> found;
  for (const std::string& line : logs.lines()) {
    if (line.find("Error") != std::string::npos) found.push_back(line);
  }
  return found;
}

}  // namespace quorlen::app
