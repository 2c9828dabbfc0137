/*
 * Puts a video's social actions on a real widget inside a pushed page and records what they
 * report. Each open() replaces the previous actions but adds to the same counters, which are not
 * reset. Tests then act on the returned object and read likeChanges, commentsAdded, pulses,
 * snack() or requestsTo().
 */
#include "tests/ui/feed/social_fixture.h"

#include "tests/backend/sample_data_catalogue.h"
#include "tests/backend/sample_data_feed.h"

namespace quorlen::app {

SocialTest::SocialTest() {
  test::installCatalogueSampleData(backend);
  test::installFeedSampleData(backend);
}

SocialTest::~SocialTest() {
  // The actions go while their widget and the shell are still alive; the pump then runs what is
  // already queued before the members are destroyed.
  actions.reset();
  test::pumpPending();
}

VideoSocialActions& SocialTest::open(const VideoModel& video) {
  auto page = std::make_unique<Gtk::Box>();
  // The actions live on a widget inside the page, as on a video page, and
  // that widget outlives them: the page itself goes with its route.
  hosts.push_back(std::make_unique<Gtk::Box>());
  page->add(*hosts.back());
  shell->navigator().push(std::move(page));
  test::pumpPending();
  VideoSocialActions::Callbacks callbacks;
  callbacks.onLikeChanged = [this](bool liked, std::int64_t likes) { likeChanges.emplace_back(liked, likes); };
  callbacks.onCommentAdded = [this] { ++commentsAdded; };
  actions = std::make_unique<VideoSocialActions>(*hosts.back(), video, callbacks);
  actions->signalLikePulse().connect([this] { ++pulses; });
  return *actions;
}

void SocialTest::leavePage() { shell->navigator().pop(); }

std::string SocialTest::snack() const { return shell->messenger().currentText(); }

size_t SocialTest::requestsTo(const std::string& method, const std::string& path) const {
  size_t count = 0;
  for (const auto& request : backend.requests()) count += request.method == method && request.path == path;
  return count;
}

VideoModel SocialTest::videoBy(const std::string& creatorId, const std::string& creatorName,
                               const nlohmann::json& changes) {
  nlohmann::json merged = {{"userId", creatorId}, {"creator", {{"username", creatorName}}}};
  // update() replaces whole top-level keys, so a "creator" in `changes` drops the username set
  // above.
  merged.update(changes);
  return video(merged);
}

}  // namespace quorlen::app
