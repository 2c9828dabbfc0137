#include <gtest/gtest.h>

#include "platform/http/url.h"

namespace quorlen::http {
namespace {

TEST(UrlBuilder, EncodesSegmentsAndQueryValues) {
  struct Case {
    std::string built;
    std::string expected;
  };
  const std::string base = "http://127.0.0.1:3000";
  const std::vector<Case> cases = {
      {Url(base).path("/videos/").segment("abc123").str(), base + "/videos/abc123"},
      {Url(base).path("/videos").segment("64f1c2").str(), base + "/videos/64f1c2"},
      {Url(base).path("/videos").segment("../auth/profile").str(), base + "/videos/..%2Fauth%2Fprofile"},
      {Url(base).path("/videos").segment("..").str(), base + "/videos/%2E%2E"},
      {Url(base).path("/videos").segment("a b?c#d").str(), base + "/videos/a%20b%3Fc%23d"},
      {Url(base).path("/videos/following").str(), base + "/videos/following"},
      {Url(base + "/").path("/health").str(), base + "/health"},
      {Url(base).path("/videos/search").query("q", "gatos & cães = 100%").str(),
       base + "/videos/search?q=gatos+%26+c%C3%A3es+%3D+100%25"},
      {Url(base).path("/audit").query("from", "2024-01-01").query("user name", "a+b").str(),
       base + "/audit?from=2024-01-01&user+name=a%2Bb"},
      {Url(base + "/x?page=2").query("q", "~ok_-.").str(), base + "/x?page=2&q=~ok_-."},
      {Url(base).path("/x").query("empty", "").str(), base + "/x?empty="},
  };
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected);
  EXPECT_EQ(Url::encodeSegment("ação/1"), "a%C3%A7%C3%A3o%2F1");
  EXPECT_EQ(Url::encodeQueryValue("a b&c=d"), "a+b%26c%3Dd");
}

TEST(UrlBuilder, RefusesAnEmptySegmentRatherThanReachAnotherEndpoint) {
  const std::string base = "http://127.0.0.1:3000";
  EXPECT_EQ(Url(base).path("/api/b2b/ugc").segment("").path("/moderate").str(), "");
  EXPECT_EQ(Url(base).path("/api/b2b/video").segment("").path("/translate").query("a", "b").str(), "");
  EXPECT_EQ(Url(base).path("/api/b2b/ugc").segment(" ").path("/moderate").str(), base + "/api/b2b/ugc/%20/moderate");
}

}  // namespace
}  // namespace quorlen::http
