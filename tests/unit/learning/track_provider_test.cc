/*
 * Drives the provider through its calls against a scripted backend and checks both what it
 * publishes (lists, current track, error text, loading flag, notifications) and which requests it
 * sends. Each test signs a demo account in first, then awaits loads and changes step by step. A
 * route is replaced with backend.on where a failure is needed; Reply::never holds a request open
 * until answerHeld releases it, so that a test can act in between. Backend, provider, auth and
 * logs are shared by the steps of a test, so later checks depend on the order of the earlier ones.
 */
#include "app/learning/track_provider.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/ui/state/listener_handle.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_tracks.h"
#include "tests/unit/learning/track_backend_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;

// Gives a pointer into the vector passed in, or null when no id matches. It is good only while
// that vector is unchanged, so after a reload the track is looked up again.
const TrackModel* trackNamed(const std::vector<TrackModel>& tracks, const std::string& id) {
  auto it = std::find_if(tracks.begin(), tracks.end(), [&](const TrackModel& t) { return t.id() == id; });
  return it == tracks.end() ? nullptr : &*it;
}

// Keeps the order of the list, so one comparison of the result checks ids, order and count
// together.
std::vector<std::string> idsOf(const std::vector<TrackModel>& tracks) {
  std::vector<std::string> ids;
  for (const TrackModel& t : tracks) ids.push_back(t.id());
  return ids;
}

// "GET /api/tracks/my-tracks" for each request from `from` on.
std::vector<std::string> linesOf(const std::vector<test::RecordedRequest>& requests, std::size_t from) {
  // Callers take `from` out of trackRequests().size() before the action. With from = 5 and seven
  // recorded requests, the lines of the sixth and seventh come back; with from equal to the size,
  // none.
  std::vector<std::string> lines;
  for (std::size_t i = from; i < requests.size(); ++i) lines.push_back(requests[i].method + " " + requests[i].path);
  return lines;
}

using TrackProviderTest = TrackBackendFixture;

// The three demo tracks stand for three states: not joined, partly done, and held below complete
// until a manager signs off.
TEST_F(TrackProviderTest, TheLearnersDemoTracksDecodeWithEveryKindOfModule) {
  signIn("bruno@acme.demo");
  test::await(provider->fetchMyTracks());
  ASSERT_EQ(provider->error(), "");
  EXPECT_FALSE(provider->myTracksFailed());
  EXPECT_EQ(idsOf(provider->myTracks()),
            (std::vector<std::string>{"track-vendas", "track-integracao", "track-seguranca"}));

  const TrackModel* open = trackNamed(provider->myTracks(), "track-vendas");
  ASSERT_NE(open, nullptr);
  // No progress at all means not joined. This differs from progress with a rate of 0.0, which the
  // join at the end of the test produces.
  EXPECT_FALSE(open->progress().has_value());

  const TrackModel* running = trackNamed(provider->myTracks(), "track-integracao");
  ASSERT_NE(running, nullptr);
  ASSERT_TRUE(running->progress().has_value());
  // The rate is a fraction, and both bounds are strict: a track under way is neither at nothing
  // nor at the full 1.0.
  EXPECT_GT(running->progress()->progressRate(), 0.0);
  EXPECT_LT(running->progress()->progressRate(), 1.0);
  const auto& modules = running->videos();
  // Asks about the modules of this one track, so its data has to hold every kind at once. One
  // module may satisfy several predicates, such as unlocked with a quiz and completed.
  auto has = [&](const std::function<bool(const TrackVideoModel&)>& kind) {
    return std::any_of(modules.begin(), modules.end(), kind);
  };
  EXPECT_TRUE(has([](const TrackVideoModel& m) { return m.isCompleted(); }));
  EXPECT_TRUE(has([](const TrackVideoModel& m) { return m.isLocked(); }));
  EXPECT_TRUE(has([](const TrackVideoModel& m) { return !m.isLocked() && !m.isCompleted(); }));
  EXPECT_TRUE(has([](const TrackVideoModel& m) { return m.video().hasQuiz() && !m.isLocked(); }));
  for (const TrackVideoModel& m : modules) {
    SCOPED_TRACE(m.video().id());
    // The catalogue's Acme clips, playable from the backend's own host.
    EXPECT_EQ(m.video().id().rfind("demo-acme-", 0), 0u);
    // rfind with position 0 can match at the very start only, so a result of 0 means that the
    // prefix is there and anything else gives npos.
    EXPECT_EQ(m.video().url().rfind(backend.baseUrl() + "/media/demo-acme-", 0), 0u) << m.video().url();
    EXPECT_NE(m.video().title(), "Sem título");
  }

  const TrackModel* signoff = trackNamed(provider->myTracks(), "track-seguranca");
  ASSERT_NE(signoff, nullptr);
  EXPECT_TRUE(signoff->requiresManagerSignoff());
  ASSERT_TRUE(signoff->progress().has_value());
  // The rate stops at 0.95 while the sign-off is outstanding; the manager's test below gives the
  // sign-off and then finds 1.0.
  EXPECT_EQ(signoff->progress()->progressRate(), 0.95);
  EXPECT_FALSE(signoff->progress()->isFullyCompleted());

  // Joining creates progress, which the reload shows.
  EXPECT_TRUE(test::await(provider->joinTrack("track-vendas")));
  // The join has reloaded the list, so the pointer taken before it may refer to replaced elements.
  open = trackNamed(provider->myTracks(), "track-vendas");
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(open->progress().has_value());
  EXPECT_EQ(open->progress()->progressRate(), 0.0);
}

// One long sequence, as each step needs what the one before left behind: the update and delete use
// the id from the create, and the learner's completed track at the end comes from the manager's
// sign-off.
TEST_F(TrackProviderTest, TheManagerEditsOneStoreAndSignsOffThePendingEvaluation) {
  signIn("carla@acme.demo");
  test::await(provider->fetchAdminTracks());
  ASSERT_EQ(provider->error(), "");
  // The starting point for the count after the create, which must be 4 + 1 = 5.
  ASSERT_EQ(provider->adminTracks().size(), 4u);
  const TrackModel* safety = trackNamed(provider->adminTracks(), "track-seguranca");
  ASSERT_NE(safety, nullptr);
  // Agrees with the three rows that the progress report of the same track has further down.
  EXPECT_EQ(safety->enrolledCount(), 3);

  // Create, update and delete each reload the company's tracks before they return.
  Json fields = {{"title", "Atendimento"},
                 {"description", "Nova trilha"},
                 {"rewardCoinsBonus", 20},
                 {"deadlineDays", 10},
                 {"targetedDepartments", Json::array({"Vendas"})},
                 {"targetedUsers", Json::array()},
                 {"videos", Json::array({Json{{"videoId", "demo-acme-2"}, {"order", 1}}})},
                 {"isActive", true}};
  ASSERT_TRUE(test::await(provider->createTrack(fields)));
  ASSERT_EQ(provider->adminTracks().size(), 5u);
  // The new track is expected at the end of the reloaded list. Its id is copied, because the
  // reloads after the update and the delete may replace the element it came from.
  const std::string created = provider->adminTracks().back().id();
  EXPECT_EQ(provider->adminTracks().back().title(), "Atendimento");
  EXPECT_EQ(provider->adminTracks().back().videos().size(), 1u);

  // Only the changed field is sent, and the track is found again under the same id.
  ASSERT_TRUE(test::await(provider->updateTrack(created, {{"title", "Atendimento ao cliente"}})));
  EXPECT_EQ(trackNamed(provider->adminTracks(), created)->title(), "Atendimento ao cliente");

  ASSERT_TRUE(test::await(provider->deleteTrack(created)));
  EXPECT_EQ(trackNamed(provider->adminTracks(), created), nullptr);
  // Deleting the same id twice is refused. The refusal shows in the result alone: error() stays
  // empty.
  EXPECT_FALSE(test::await(provider->deleteTrack(created)));
  EXPECT_EQ(provider->error(), "");

  // The progress report of a track never fetched is empty; a fetch fills it.
  EXPECT_TRUE(provider->getProgressReport("track-seguranca").empty());
  test::await(provider->fetchTrackProgressReport("track-seguranca"));
  ASSERT_EQ(provider->getProgressReport("track-seguranca").size(), 3u);
  // userId holds an object with the user's details here, not a bare id, which is why fullName can
  // be read through it.
  EXPECT_EQ(provider->getProgressReport("track-seguranca")[0]["userId"]["fullName"], "Bruno Alves");

  // Bruno's and Sérgio's evaluations await the manager.
  test::await(provider->fetchPendingSignoffs());
  ASSERT_EQ(provider->pendingSignoffs().size(), 2u);
  // A copy, since the sign-off shortens the pending list while this entry's _id is needed once
  // more for the repeated attempt.
  const nlohmann::json pending = provider->pendingSignoffs()[0];
  EXPECT_EQ(pending["userId"]["fullName"], "Bruno Alves");
  EXPECT_EQ(pending["trackId"]["title"], "Segurança no trabalho (NR-10)");

  ASSERT_TRUE(test::await(provider->submitManagerSignoff(pending["_id"].get<std::string>(), true, "")));
  ASSERT_EQ(provider->pendingSignoffs().size(), 1u);
  EXPECT_EQ(provider->pendingSignoffs()[0]["userId"]["fullName"], "Sérgio Antunes");
  // The entry is no longer pending, so signing it off a second time gives false.
  EXPECT_FALSE(test::await(provider->submitManagerSignoff(pending["_id"].get<std::string>(), true, "")));

  // The learner's track is complete once signed off.
  test::await(auth->logout());
  // The same provider now serves another account, so the learner's list has to be fetched after
  // the switch.
  signIn("bruno@acme.demo");
  test::await(provider->fetchMyTracks());
  const TrackModel* done = trackNamed(provider->myTracks(), "track-seguranca");
  ASSERT_NE(done, nullptr);
  ASSERT_TRUE(done->progress().has_value());
  EXPECT_EQ(done->progress()->progressRate(), 1.0);
  EXPECT_TRUE(done->progress()->isFullyCompleted());
}

// Runs two lists against five failures, ten rounds in all. A round loads one good track, lets the
// next load fail and then loads an empty list, so it covers the known start, the failure and the
// recovery.
TEST_F(TrackProviderTest, AFailedListLoadKeepsThePreviousListAndSaysWhy) {
  signIn("carla@acme.demo");
  // Both bonuses are JSON numbers, but only the whole 2 decodes; the 2.5 makes the list that
  // contains it fail.
  Json good = {{"_id", "t1"}, {"title", "Um"}, {"rewardCoinsBonus", 2}};
  Json fractionalBonus = {{"_id", "t2"}, {"title", "Dois"}, {"rewardCoinsBonus", 2.5}};
  // One of the provider's lists, wrapped so that the loop can treat both alike. failureText is the
  // fixed beginning of the error; the cause follows it.
  struct List {
    const char* name;
    const char* path;
    std::function<async::Task<void>()> fetch;
    // The lambdas for this field must spell out their reference return type. Without it they would
    // return a copy, and the reference passed on by std::function would point to a destroyed
    // temporary.
    std::function<const std::vector<TrackModel>&()> tracks;
    std::function<bool()> failed;
    std::string failureText;
  };
  std::vector<List> lists = {
      {"my tracks", "/api/tracks/my-tracks", [this] { return provider->fetchMyTracks(); },
       [this]() -> const std::vector<TrackModel>& { return provider->myTracks(); },
       [this] { return provider->myTracksFailed(); }, "Erro ao buscar trilhas: "},
      {"company tracks", "/api/b2b/tracks", [this] { return provider->fetchAdminTracks(); },
       [this]() -> const std::vector<TrackModel>& { return provider->adminTracks(); },
       [this] { return provider->adminTracksFailed(); }, "Erro ao buscar painel de trilhas: "},
  };
  struct Failure {
    const char* name;
    test::Reply reply;
    std::string description;  // empty: any, not checked
  };
  // The failures arise at different depths: no reply, a refused status, a body of the wrong shape,
  // a wrong element and a wrong kind of number. Only the text for the status is compared word for
  // word; for the others it is enough that some cause is given.
  std::vector<Failure> failures = {
      {"a real number where an integer belongs", test::Reply::json(200, Json::array({good, fractionalBonus})), ""},
      {"an element that is not an object", test::Reply::json(200, Json::array({good, 7})), ""},
      {"server error", test::Reply::json(500, Json{{"error", "boom"}}), "status 500"},
      {"not a list", test::Reply::json(200, good), ""},
      {"no answer", test::Reply::closeConnection(), ""},
  };
  for (const List& list : lists) {
    for (const Failure& failure : failures) {
      SCOPED_TRACE(std::string(list.name) + ": " + failure.name);
      // The round before ended with an empty list, so a good one is loaded first; otherwise there
      // would be nothing for the failure to keep.
      backend.on("GET", list.path, test::Reply::json(200, Json::array({good})));
      test::await(list.fetch());
      ASSERT_EQ(idsOf(list.tracks()), std::vector<std::string>{"t1"});
      ASSERT_FALSE(list.failed());

      backend.on("GET", list.path, failure.reply);
      test::await(list.fetch());
      EXPECT_EQ(idsOf(list.tracks()), std::vector<std::string>{"t1"});
      EXPECT_TRUE(list.failed());
      EXPECT_FALSE(provider->isLoading());
      // Has to stop the test on a mismatch, because substr below throws when the error is shorter
      // than the prefix. For "Erro ao buscar trilhas: status 500" the rest is "status 500".
      ASSERT_EQ(provider->error().rfind(list.failureText, 0), 0u) << provider->error();
      const std::string description = provider->error().substr(list.failureText.size());
      EXPECT_FALSE(description.empty());
      if (!failure.description.empty()) {
        EXPECT_EQ(description, failure.description);
      }

      // An empty answer is no failure.
      backend.on("GET", list.path, test::Reply::json(200, Json::array()));
      // Success replaces the kept list even when it brings nothing, and clears both the flag and
      // the error that the failed load has just set.
      test::await(list.fetch());
      EXPECT_TRUE(list.tracks().empty());
      EXPECT_FALSE(list.failed());
      EXPECT_EQ(provider->error(), "");
    }
  }
}

// The two loads fail in different ways. Pending sign-offs raise a flag and set the error text,
// while the report leaves only a log line; both keep their data.
TEST_F(TrackProviderTest, FailedSignoffAndReportLoadsKeepWhatWasThere) {
  signIn("carla@acme.demo");
  test::await(provider->fetchPendingSignoffs());
  ASSERT_EQ(provider->pendingSignoffs().size(), 2u);
  test::await(provider->fetchTrackProgressReport("track-seguranca"));
  // Copied by value, so that the rows held after each failed load can be compared with the rows
  // from before it.
  const std::vector<nlohmann::json> report = provider->getProgressReport("track-seguranca");
  ASSERT_EQ(report.size(), 3u);

  backend.on("GET", "/api/b2b/tracks/pending-signoffs", test::Reply::json(500, Json::object()));
  test::await(provider->fetchPendingSignoffs());
  EXPECT_EQ(provider->pendingSignoffs().size(), 2u);
  EXPECT_TRUE(provider->pendingSignoffsFailed());
  EXPECT_EQ(provider->error(), "Erro ao buscar homologações pendentes: status 500");

  // The report has no loading cycle: a failure is logged, changes nothing and
  // tells nobody.
  int notified = 0;
  // Registered after the earlier loads, so their notifications are not counted. The counter is
  // declared first and therefore outlives the handle.
  ui::ListenerHandle listener(provider->addListener([&] { ++notified; }));
  // The second reply has status 200 but holds a number where a row belongs, so it fails by its
  // content and not by its status.
  for (test::Reply failure : {test::Reply::json(500, Json::object()), test::Reply::json(200, Json::array({1}))}) {
    backend.on("GET", "/api/b2b/tracks/:id/progress", failure);
    test::await(provider->fetchTrackProgressReport("track-seguranca"));
    EXPECT_EQ(provider->getProgressReport("track-seguranca"), report);
  }
  EXPECT_EQ(notified, 0);
  EXPECT_TRUE(logs.contains("Error loading progress report for track track-seguranca: ")) << logs.joined();

  backend.on("GET", "/api/b2b/tracks/:id/progress", test::Reply::json(200, Json::array()));
  test::await(provider->fetchTrackProgressReport("track-seguranca"));
  EXPECT_TRUE(provider->getProgressReport("track-seguranca").empty());
  // getProgressReport gives an empty list for a track never fetched as well, so only the map can
  // show that this empty report was really stored.
  EXPECT_EQ(provider->progressReports().count("track-seguranca"), 1u);
  EXPECT_EQ(notified, 1);
}

// Joins the track on screen, then another one, then the first again with a refusal, and compares
// the requests each join causes.
TEST_F(TrackProviderTest, JoiningReloadsTheDetailsOnlyOfTheTrackOnScreen) {
  signIn("bruno@acme.demo");
  test::await(provider->fetchTrackDetails("track-integracao"));
  ASSERT_TRUE(provider->currentTrack().has_value());
  ASSERT_EQ(provider->currentTrack()->id(), "track-integracao");

  // Collects the flag at each notification, which shows the order of the cycles and not just the
  // end. The first join gives true at its start, true and false for the list, true and false for
  // the details, and a last false when the join itself ends.
  std::vector<bool> loading;
  ui::ListenerHandle listener(provider->addListener([&] { loading.push_back(provider->isLoading()); }));
  // Taken after the setup, so that the requests of signing in and of the first load stay out of
  // the comparison.
  std::size_t from = trackRequests().size();
  EXPECT_TRUE(test::await(provider->joinTrack("track-integracao")));
  EXPECT_EQ(linesOf(trackRequests(), from),
            (std::vector<std::string>{"POST /api/tracks/track-integracao/join", "GET /api/tracks/my-tracks",
                                      "GET /api/tracks/track-integracao"}));
  // Each reload is a loading cycle of its own inside the join's.
  EXPECT_EQ(loading, (std::vector<bool>{true, true, false, true, false, false}));

  from = trackRequests().size();
  EXPECT_TRUE(test::await(provider->joinTrack("track-vendas")));
  EXPECT_EQ(linesOf(trackRequests(), from),
            (std::vector<std::string>{"POST /api/tracks/track-vendas/join", "GET /api/tracks/my-tracks"}));
  EXPECT_EQ(provider->currentTrack()->id(), "track-integracao");

  // A refused join reloads nothing and is no error.
  backend.on("POST", "/api/tracks/:id/join", test::Reply::json(409, Json{{"error", "já inscrito"}}));
  from = trackRequests().size();
  EXPECT_FALSE(test::await(provider->joinTrack("track-integracao")));
  EXPECT_EQ(linesOf(trackRequests(), from), std::vector<std::string>{"POST /api/tracks/track-integracao/join"});
  EXPECT_EQ(provider->error(), "");
  EXPECT_FALSE(provider->isLoading());
}

// Covers two failures with different texts. A refused request gives a fixed sentence, whereas a
// reply that arrives but cannot be decoded gives a prefix followed by the cause.
TEST_F(TrackProviderTest, ADetailsFailureKeepsTheTrackShownBefore) {
  signIn("bruno@acme.demo");
  test::await(provider->fetchTrackDetails("track-integracao"));
  ASSERT_EQ(provider->currentTrack()->id(), "track-integracao");

  // Until the other track's reply arrives, the one before stays.
  backend.on("GET", "/api/tracks/track-vendas", test::Reply::never());
  const std::size_t before = backend.requestCount();
  // The task is kept and not awaited yet: its route does not answer by itself, so awaiting here
  // would not finish. The request goes out all the same, as the wait on the next line relies on.
  auto pending = provider->fetchTrackDetails("track-vendas");
  // Once the request has arrived the load is surely in progress, which the checks of the loading
  // flag and the old track need.
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  EXPECT_TRUE(provider->isLoading());
  EXPECT_EQ(provider->currentTrack()->id(), "track-integracao");
  backend.answerHeld(test::Reply::json(404, Json{{"error", "Trilha não encontrada."}}));
  test::await(pending);
  EXPECT_EQ(provider->currentTrack()->id(), "track-integracao");
  EXPECT_EQ(provider->error(), "Falha ao obter detalhes da trilha.");
  EXPECT_FALSE(provider->isLoading());

  // videos is a number where a list belongs, so the load fails in spite of its status 200.
  backend.on("GET", "/api/tracks/track-vendas", test::Reply::json(200, Json{{"_id", "track-vendas"}, {"videos", 3}}));
  test::await(provider->fetchTrackDetails("track-vendas"));
  EXPECT_EQ(provider->currentTrack()->id(), "track-integracao");
  EXPECT_EQ(provider->error().rfind("Erro ao carregar trilha: ", 0), 0u) << provider->error();
}

// A timeline left for another one: the reply of the track left, whenever it
// arrives and however it ends, changes neither the track nor the error.
TEST_F(TrackProviderTest, ALateReplyForATrackLeftChangesNothing) {
  signIn("bruno@acme.demo");
  // Each of these replies would change something if it were still wanted: the first the current
  // track, the other two the error text.
  const struct {
    const char* name;
    test::Reply late;
  } cases[] = {
      {"a track",
       test::Reply::json(200, Json{{"_id", "track-vendas"}, {"title", "Vendas"}, {"videos", Json::array()}})},
      {"a refusal", test::Reply::json(404, Json{{"error", "Trilha não encontrada."}})},
      {"a bad track", test::Reply::json(200, Json{{"_id", "track-vendas"}, {"videos", 3}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/api/tracks/track-vendas", test::Reply::never());
    const std::size_t before = backend.requestCount();
    // track-vendas has to be asked for first and held. Were it asked for after track-integracao,
    // it would be the newest request and its reply would count.
    auto left = provider->fetchTrackDetails("track-vendas");
    ASSERT_TRUE(backend.waitForRequests(before + 1));
    // Finishes while the older request is still open, so a newer load does not wait for the one it
    // replaces.
    test::await(provider->fetchTrackDetails("track-integracao"));
    ASSERT_TRUE(provider->currentTrack().has_value());
    ASSERT_EQ(provider->currentTrack()->id(), "track-integracao");

    backend.answerHeld(c.late);
    test::await(left);
    EXPECT_EQ(provider->currentTrack()->id(), "track-integracao");
    EXPECT_EQ(provider->error(), "");
    EXPECT_FALSE(provider->isLoading());
  }

  // Joining the track shown while another one is awaited reloads only the list.
  backend.on("GET", "/api/tracks/track-vendas", test::Reply::never());
  const std::size_t before = backend.requestCount();
  // The reverse case: track-integracao is shown, but track-vendas is the last one asked for. If
  // the join fetched the details of the shown track again, that newer request would turn the
  // awaited reply into a late one, and the learner would not get the track asked for.
  auto asked = provider->fetchTrackDetails("track-vendas");
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  const std::size_t from = trackRequests().size();
  EXPECT_TRUE(test::await(provider->joinTrack("track-integracao")));
  EXPECT_EQ(linesOf(trackRequests(), from),
            (std::vector<std::string>{"POST /api/tracks/track-integracao/join", "GET /api/tracks/my-tracks"}));
  EXPECT_EQ(provider->currentTrack()->id(), "track-integracao");
  backend.answerHeld(
      test::Reply::json(200, Json{{"_id", "track-vendas"}, {"title", "Vendas"}, {"videos", Json::array()}}));
  test::await(asked);
  EXPECT_EQ(provider->currentTrack()->id(), "track-vendas");
}

// One provider lives on through a change of account, so the logout has to clear what it holds. The
// test fills the list, the current track, the failure flag and the error, logs out with two reads
// still open, and lets them finish in the next account's session.
TEST_F(TrackProviderTest, AnotherLearnerNeverSeesTheFormerLearnersTracks) {
  signIn("bruno@acme.demo");
  test::await(provider->fetchMyTracks());
  test::await(provider->fetchTrackDetails("track-seguranca"));
  ASSERT_EQ(provider->myTracks().size(), 3u);
  // Sets the flag and the error text, so that the logout has something to clear. The three tracks
  // stay, as a failed load keeps the list.
  backend.on("GET", "/api/tracks/my-tracks", test::Reply::json(500, Json::object()));
  test::await(provider->fetchMyTracks());
  ASSERT_TRUE(provider->myTracksFailed());
  ASSERT_NE(provider->error(), "");

  // Bruno's reads that are answered only after the change.
  backend.on("GET", "/api/tracks/my-tracks", test::Reply::never());
  backend.on("GET", "/api/tracks/:id", test::Reply::never());
  const std::size_t before = backend.requestCount();
  auto mine = provider->fetchMyTracks();
  auto details = provider->fetchTrackDetails("track-integracao");
  // Two more requests, the list and the details, must be waiting at the backend before the logout;
  // otherwise they would not be late replies.
  ASSERT_TRUE(backend.waitForRequests(before + 2));
  ASSERT_TRUE(provider->isLoading());

  int notified = 0;
  ui::ListenerHandle listener(provider->addListener([&] { ++notified; }));
  test::await(auth->logout());
  // Listeners have to hear of the clearing, but the number of notifications it takes is left open.
  EXPECT_GE(notified, 1);
  EXPECT_TRUE(provider->myTracks().empty());
  EXPECT_FALSE(provider->myTracksFailed());
  EXPECT_FALSE(provider->currentTrack().has_value());
  EXPECT_FALSE(provider->isLoading());
  EXPECT_EQ(provider->error(), "");

  signIn("carla@acme.demo");
  // Set back after the sign-in, so that only notifications caused by the late replies are counted.
  notified = 0;
  // A well-formed track with progress 0.25. It would decode and fill the new learner's list if the
  // provider took the reply as belonging to the present session.
  Json brunos = {{"_id", "track-integracao"},
                 {"title", "Integração Acme"},
                 {"progress", {{"progressRate", 0.25}, {"completedVideos", {"demo-acme-3"}}}}};
  backend.answerHeld(test::Reply::json(200, Json::array({brunos})));
  test::await(mine);
  // The same held reply answers the details request too: an array, so it
  // would fail there; neither may change anything now.
  test::await(details);
  EXPECT_EQ(notified, 0);
  EXPECT_TRUE(provider->myTracks().empty());
  EXPECT_FALSE(provider->currentTrack().has_value());
  EXPECT_EQ(provider->error(), "");
  EXPECT_FALSE(provider->isLoading());

  // Carla's own tracks carry no one else's progress.
  backend.reset();
  // The routes set above hold their requests open, so the sample data is installed again after the
  // reset to give the next fetch a real answer.
  test::installSampleData(backend);
  test::installTrackSampleData(backend);
  test::await(provider->fetchMyTracks());
  // With an empty list the loop below would pass without checking a single track.
  ASSERT_FALSE(provider->myTracks().empty());
  for (const TrackModel& t : provider->myTracks()) EXPECT_FALSE(t.progress().has_value()) << t.id();
}

// Destroys the provider while its join is waiting for the reply. The join must still finish,
// without using the provider and without starting the reloads.
TEST_F(TrackProviderTest, AHolderGoneDuringAJoinIsLeftAlone) {
  signIn("bruno@acme.demo");
  // With this track current, a join that carried on would reload both the list and the details.
  test::await(provider->fetchTrackDetails("track-vendas"));
  backend.on("POST", "/api/tracks/:id/join", test::Reply::never());
  const std::size_t before = backend.requestCount();
  auto join = provider->joinTrack("track-vendas");
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  provider.reset();
  backend.answerHeld(test::Reply::json(201, Json::object()));
  // The task belongs to the test and not to the provider, so it can still be awaited after the
  // reset.
  test::await(join);
  // Gives a stray reload the chance to arrive before the count is read. The round trip itself adds
  // nothing to that count.
  backend.roundTrip();
  EXPECT_EQ(backend.requestCount(), before + 1) << "no reload after the holder is gone";
}

}  // namespace
}  // namespace quorlen::app
