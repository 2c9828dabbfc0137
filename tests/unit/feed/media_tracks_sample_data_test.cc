/*
 * Fetches the demo's subtitle files and audio tracks over HTTP and checks that they fit what the
 * player reads. One test takes the addresses from the learner's feed record and follows them
 * through the subtitle service and the WebVTT parser; the other asks for file names directly and
 * checks status and media type. The media routes are installed on top of the fixture's demo data,
 * and the feed record is available after signIn().
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/models/video_model.h"
#include "app/core/notifications/accessibility_service.h"
#include "app/core/services/video_service.h"
#include "app/feed/web_vtt_parser.h"
#include "platform/http/client.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "tests/backend/sample_data_media.h"
#include "tests/unit/feed/feed_fixture.h"

namespace quorlen::services {
namespace {

// The demo's subtitle files and audio tracks, as the player fetches them.
class MediaTracksSampleDataTest : public FeedFixture {
 protected:
  // The base constructor has already started the backend and installed the demo feed, so this adds
  // the media routes to it.
  MediaTracksSampleDataTest() { test::installMediaSampleData(backend, test::buildDir() / "test-media"); }

  // Sends a bare request with no session attached, so a track has to answer without a token.
  http::Response get(const std::string& url) {
    http::Client client;
    return run(client.send(http::Request("GET", url)));
  }

  // Call signIn() first, because the feed is read for the signed-in learner.
  app::VideoModel safetyVideo() {
    VideoService videos(*auth, *live.api);
    for (const auto& record : run(videos.getCompanyVideos())) {
      if (record["public_id"] == "demo-acme-1") return app::VideoModel::fromJson(record);
    }
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // here and an empty model is returned to the caller.
    ADD_FAILURE() << "no demo-acme-1 in the learner's feed";
    return app::VideoModel(app::VideoModel::Fields{});
  }
};

TEST_F(MediaTracksSampleDataTest, TheSafetyVideoCarriesEveryKindOfTrack) {
  signIn();
  const app::VideoModel video = safetyVideo();
  // This has to stop the test, as the two lines below index the list.
  ASSERT_EQ(video.translations().size(), 2u);
  const auto& english = video.translations()[0];
  const auto& spanish = video.translations()[1];
  const std::string media = backend.baseUrl() + "/media/";
  EXPECT_EQ(english.lang(), "en");
  EXPECT_EQ(english.subtitlesUrl(), media + "demo-acme-1.en.vtt");
  EXPECT_EQ(english.audioUrl(), media + "demo-acme-1.en.mp3");
  EXPECT_EQ(spanish.lang(), "es");
  EXPECT_EQ(spanish.subtitlesUrl(), media + "demo-acme-1.es.vtt");
  // A translation without its own audio gives an empty address, which is why the audio loop
  // further down leaves the Spanish one out.
  EXPECT_EQ(spanish.audioUrl(), "");
  EXPECT_EQ(video.descriptiveSubtitlesUrl(), media + "demo-acme-1.sdh.vtt");
  EXPECT_EQ(video.audioDescriptionUrl(), media + "demo-acme-1.ad.mp3");

  // Every address answers, subtitles as WebVTT the player reads intact.
  app::AccessibilityService subtitles;
  for (const std::string& url : {english.subtitlesUrl(), spanish.subtitlesUrl()}) {
    SCOPED_TRACE(url);
    const auto text = run(subtitles.loadSubtitles(url));
    ASSERT_TRUE(text.has_value()) << logs.joined();
    EXPECT_EQ(app::WebVttParser::parse(*text).size(), 3u);
  }
  const auto descriptive = run(subtitles.loadDescriptiveSubtitles(*video.descriptiveSubtitlesUrl()));
  ASSERT_TRUE(descriptive.has_value());
  EXPECT_EQ(app::WebVttParser::parse(*descriptive).front().text(),
            "[máquinas ao fundo] Use sempre o equipamento de proteção.");
  for (const std::string& url : {english.audioUrl(), *video.audioDescriptionUrl()}) {
    SCOPED_TRACE(url);
    const http::Response audio = get(url);
    EXPECT_EQ(audio.status(), 200);
    // The type served is Matroska although the address ends in ".mp3".
    EXPECT_EQ(audio.mediaType(), "audio/x-matroska");
    // The size limit keeps an empty or token body from passing as a track.
    EXPECT_GT(audio.body().size(), 1000u);
  }
}

TEST_F(MediaTracksSampleDataTest, TrackAddressesResolveForEveryVideo) {
  struct Case {
    const char* name;
    int status;
    const char* type;
  };
  // The refused names break the pattern of video, language and extension in one place each: no
  // language, an empty language, and an extension that is not served. Their 404 carries a JSON
  // body.
  const std::vector<Case> cases = {
      {"demo-chef-2.fr.vtt", 200, "text/vtt"},         {"demo-social-1.es.vtt", 200, "text/vtt"},
      {"demo-acme-3.pt.mp3", 200, "audio/x-matroska"}, {"demo-acme-1.vtt", 404, "application/json"},
      {"demo-acme-1..vtt", 404, "application/json"},   {"demo-acme-1.en.srt", 404, "application/json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const http::Response reply = get(backend.baseUrl() + "/media/" + c.name);
    EXPECT_EQ(reply.status(), c.status);
    EXPECT_EQ(reply.mediaType(), c.type);
    if (c.status == 200 && reply.mediaType() == "text/vtt") {
      EXPECT_EQ(reply.charset(), std::nullopt) << "WebVTT is UTF-8 by definition";
      EXPECT_TRUE(g_utf8_validate(reply.body().data(), reply.body().size(), nullptr));
      // Plain ASCII would pass the UTF-8 check too, so at least one byte must have its top bit
      // set. Masking the bit works whether char is signed or not.
      EXPECT_TRUE(std::any_of(reply.body().begin(), reply.body().end(), [](char b) { return (b & 0x80) != 0; }))
          << "accents arrive as UTF-8";
    }
  }
}

}  // namespace
}  // namespace quorlen::services
