/*
 * Tests the sample media end to end, with a real HTTP backend and real mpv engines. The fixture
 * installs the media on its backend; fetch() then checks the raw replies, and the later tests let
 * VideoPreloadService open the same addresses through MpvPlayerFactory. Openings finish while the
 * main loop is pumped, so a test waits with pumpUntil before it looks at a player. Engines close
 * in the background, so final counts are read only after service and page have let go and
 * CoreReaper::waitIdle() has returned.
 */
#include "tests/backend/sample_data_media.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/services/api_service.h"
#include "app/feed/video_preload_service.h"
#include "platform/media/core_admission.h"
#include "platform/media/core_reaper.h"
#include "platform/media/mpv_core.h"
#include "platform/media/mpv_player_factory.h"
#include "platform/media/testing/held_shutdowns.h"
#include "tests/support/test_support.h"

namespace quorlen::test {
namespace {

using namespace std::chrono_literals;

// A header the reply lacks is kept as an empty text, which is how the range cases expect a full
// reply to have no Content-Range. A status of 0 means that no reply arrived.
struct Fetched {
  int status = 0;
  std::string contentType;
  std::string contentRange;
  std::string acceptRanges;
  std::string body;
};

// A plain blocking GET: the backend answers from its own thread.
Fetched fetch(const std::string& url, std::optional<std::string> range = std::nullopt) {
  SoupSession* session = soup_session_new();
  SoupMessage* message = soup_message_new("GET", url.c_str());
  SoupMessageHeaders* request = soup_message_get_request_headers(message);
  if (range) soup_message_headers_replace(request, "Range", range->c_str());
  GError* error = nullptr;
  GBytes* bytes = soup_session_send_and_read(session, message, nullptr, &error);
  Fetched out;
  // Null means the transfer itself failed. Replies such as 404 and 416 still come with bytes, so
  // their status is left for the caller to judge.
  if (!bytes) {
    ADD_FAILURE() << "GET " << url << " failed: " << error->message;
    g_error_free(error);
  } else {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // The data pointer of an empty body may be null, and assigning from a null pointer is not
    // allowed.
    out.body.assign(data ? data : "", size);
    g_bytes_unref(bytes);
    out.status = static_cast<int>(soup_message_get_status(message));
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    auto header = [&](const char* name) {
      // The returned text belongs to the headers, so it is copied before the message is released
      // below.
      const char* value = soup_message_headers_get_one(headers, name);
      return std::string(value ? value : "");
    };
    out.contentType = header("Content-Type");
    out.contentRange = header("Content-Range");
    out.acceptRanges = header("Accept-Ranges");
  }
  g_object_unref(message);
  g_object_unref(session);
  return out;
}

// googletest builds a new fixture for each test, so each has its own backend and address.
class MediaSampleDataTest : public ::testing::Test {
 protected:
  void SetUp() override { installMediaSampleData(backend, buildDir() / "test-media"); }

  std::string mediaUrl(const std::string& name) const { return backend.baseUrl() + "/media/" + name; }
  // Real engines that decode without a screen or a sound device.
  static media::PlayerSettings withoutOutputs() {
    media::PlayerSettings settings;
    settings.videoOutput = "null";
    settings.audioOutput = "null";
    return settings;
  }

  TestBackend backend;
};

TEST_F(MediaSampleDataTest, ServesAClipPerNameWithByteRanges) {
  const Fetched whole = fetch(mediaUrl("v1.mp4"));
  ASSERT_EQ(whole.status, 200);
  // The .mp4 in the name is only part of the address: what is served is Matroska.
  EXPECT_EQ(whole.contentType, "video/x-matroska");
  EXPECT_EQ(whole.acceptRanges, "bytes");
  // Later cases cut pieces such as the first 100 and the last 10 bytes out of this body, so a tiny
  // one has to end the test here.
  ASSERT_GT(whole.body.size(), 1000u);
  EXPECT_EQ(whole.body.substr(0, 4), "\x1A\x45\xDF\xA3") << "not a Matroska file";
  const std::string size = std::to_string(whole.body.size());
  const std::string tail = std::to_string(whole.body.size() - 10);

  struct Case {
    std::string range;
    int status;
    std::string contentRange;
    std::string body;
  };
  // An end past the file is cut to the last byte, and a start at the file size gives 416. Several
  // ranges are answered with one span that covers them, so 0-1 and 4-5 return bytes 0 to 5; a
  // range that cannot be met is dropped if another can. A reversed range, a malformed part or
  // another unit makes the whole header count as absent, which gives 200 and the full body.
  const std::vector<Case> cases = {
      {"bytes=0-99", 206, "bytes 0-99/" + size, whole.body.substr(0, 100)},
      {"bytes=100-", 206, "bytes 100-" + std::to_string(whole.body.size() - 1) + "/" + size, whole.body.substr(100)},
      {"bytes=-10", 206, "bytes " + tail + "-" + std::to_string(whole.body.size() - 1) + "/" + size,
       whole.body.substr(whole.body.size() - 10)},
      {"bytes=5-999999999", 206, "bytes 5-" + std::to_string(whole.body.size() - 1) + "/" + size, whole.body.substr(5)},
      {"bytes=" + size + "-", 416, "bytes */" + size, ""},
      {"bytes=0-1, 4-5", 206, "bytes 0-5/" + size, whole.body.substr(0, 6)},
      {"bytes=" + size + "-, 4-5", 206, "bytes 4-5/" + size, whole.body.substr(4, 2)},
      {"bytes=9-5", 200, "", whole.body},
      {"bytes=0-1,x", 200, "", whole.body},
      {"items=0-5", 200, "", whole.body},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    const Fetched part = fetch(mediaUrl("v1.mp4"), c.range);
    EXPECT_EQ(part.status, c.status);
    EXPECT_EQ(part.contentRange, c.contentRange);
    // Comparing inside EXPECT_TRUE keeps a failure from printing whole binary bodies; the two
    // sizes are reported instead.
    EXPECT_TRUE(part.body == c.body) << "body of " << part.body.size() << " bytes, expected " << c.body.size();
  }

  EXPECT_TRUE(fetch(mediaUrl("v1.mp4")).body == whole.body) << "a name changed clips";
  // Clips are told apart by body size alone, so the three must differ in length for this count to
  // work.
  std::set<size_t> sizes;
  for (int i = 0; i < 12; ++i) sizes.insert(fetch(mediaUrl("video-" + std::to_string(i) + ".mp4")).body.size());
  EXPECT_EQ(sizes.size(), 3u) << "the names do not spread over the three clips";

  // Tracks are "<id>.<lang>.vtt" and "<id>.<lang>.mp3"; anything else is not there.
  for (const char* name : {"v1.vtt", "v1.mp3", "v1.en.srt", ".mp4"}) {
    EXPECT_EQ(fetch(mediaUrl(name)).status, 404) << name;
  }
}

// The demo path end to end: the feed's address, prefetched paused by a real
// engine over HTTP, then sought and played by the page.
TEST_F(MediaSampleDataTest, RealPlayerPrefetchesAServedClipAndSeeksInIt) {
  LogCapture logs;
  media::MpvPlayerFactory factory(withoutOutputs());
  services::ApiService api;
  {
    // Service and page live in an inner scope, so both are gone before the engines are counted.
    services::VideoPreloadService service(factory, api);
    app::VideoModel::Fields fields;
    fields.id = "demo-1";
    fields.url = mediaUrl("demo-1.mp4");
    auto feed = std::make_shared<services::VideoPreloadService::Feed>();
    feed->push_back(app::VideoModel(fields));
    service.updateFeed(feed, 0);

    // The page and the service now share one player. It was opened by the prefetch, so the test
    // does not open it itself.
    std::shared_ptr<media::MediaPlayer> page = service.getPlayer("demo-1");
    std::vector<std::string> errors;
    sigc::connection onError = page->signalError().connect([&](const std::string& e) { errors.push_back(e); });
    // The duration is unknown until the file has been opened, so a positive one together with
    // finished buffering marks the end of the prefetch.
    ASSERT_TRUE(pumpUntil([&] { return page->duration() > 0ms && !page->buffering(); })) << logs.joined();
    EXPECT_EQ(page->playlist(), std::vector<std::string>{fields.url});
    EXPECT_FALSE(page->playing()) << "preloading played";
    const auto length = page->duration().count();
    // The clips last 8, 12 and 20 seconds. The test does not depend on which one this name is
    // mapped to, and allows 150 ms either way.
    EXPECT_TRUE(std::abs(length - 8000) < 150 || std::abs(length - 12000) < 150 || std::abs(length - 20000) < 150)
        << length << " ms";

    test::await(page->seek(5000ms));
    test::await(page->play());
    // Passing 5300 ms takes the seek to 5000 plus 300 ms of real playback.
    ASSERT_TRUE(pumpUntil([&] { return page->position() >= 5300ms; })) << logs.joined();
    EXPECT_LT(page->position(), 7000ms) << "the seek did not land";
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
    EXPECT_FALSE(logs.contains("Erro ao fazer prefetch")) << logs.joined();

    // The slot writes to the local errors list, so it is disconnected before the player can
    // outlive that list.
    onError.disconnect();
    // The page gives up its reference first, so that disposeAll leaves no owner behind to keep the
    // engine alive.
    page.reset();
    service.disposeAll();
  }
  // A closing engine still counts as live, so reading the count without this wait would depend on
  // timing.
  media::CoreReaper::waitIdle();
  EXPECT_EQ(media::MpvCore::liveCount(), 0) << "an engine outlived the service and the page";
}

// A swiper faster than the engines' shutdowns: at any moment at most the
// three kept pages and one closing engine are alive, and the pages that came
// meanwhile play once the shutdowns catch up.
TEST_F(MediaSampleDataTest, SwipingFasterThanShutdownsKeepsTheWindowPlusOneClosingEngine) {
  LogCapture logs;
  media::MpvPlayerFactory factory(withoutOutputs());
  services::ApiService api;
  {
    services::VideoPreloadService service(factory, api);
    auto feed = std::make_shared<services::VideoPreloadService::Feed>();
    for (int i = 0; i < 12; ++i) {
      app::VideoModel::Fields fields;
      fields.id = "swipe-" + std::to_string(i);
      fields.url = mediaUrl(fields.id + ".mp4");
      feed->push_back(app::VideoModel(fields));
    }
    std::shared_ptr<media::MediaPlayer> page;
    {
      // Engine shutdowns are held back until this object's scope ends, which makes every swipe in
      // the loop faster than the closing of the engines.
      media::HeldShutdowns held;
      // The peak is shared by the whole process, so what earlier tests reached has to be cleared.
      media::CoreAdmission::resetPeak();
      service.updateFeed(feed, 0);
      // As the pager does: the page that left lets go, the window moves, the
      // page that came takes its player.
      for (int index = 0; index < 10; ++index) {
        page.reset();
        service.preload(index);
        page = service.getPlayer((*feed)[size_t(index)].id());
        EXPECT_LE(media::MpvCore::liveCount(), 4) << "after swipe " << index;
      }
      EXPECT_LE(media::CoreAdmission::peakLiveCount(), 4);
      // The last index was 9, so the window is 8 to 10. The ids are cached at once, even while
      // their players may still be waiting for an engine.
      EXPECT_EQ(service.cachedVideoIds(), (std::vector<std::string>{"swipe-8", "swipe-9", "swipe-10"}));
    }
    // The page still holds the player of the last swipe. Shutdowns run again from here on, so a
    // player that had to wait can open now.
    ASSERT_TRUE(pumpUntil([&] { return page->duration() > 0ms && !page->buffering(); })) << logs.joined();
    test::await(page->play());
    ASSERT_TRUE(pumpUntil([&] { return page->position() >= 300ms; })) << logs.joined();
    media::CoreReaper::waitIdle();
    // The page's player is one of the three cached ones and adds no engine of its own.
    EXPECT_EQ(media::MpvCore::liveCount(), 3);
    // Checked again because waiting players get their engines only after the hold ends, when the
    // limit could also be passed.
    EXPECT_LE(media::CoreAdmission::peakLiveCount(), 4);
    EXPECT_FALSE(logs.contains("Erro ao fazer prefetch")) << logs.joined();
    page.reset();
    service.disposeAll();
  }
  media::CoreReaper::waitIdle();
  EXPECT_EQ(media::MpvCore::liveCount(), 0);
}

}  // namespace
}  // namespace quorlen::test
