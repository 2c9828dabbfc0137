/*
 * Checks which addresses may reach the media engine and how addresses are shortened before they
 * appear in errors or logs. The policy lets through only http and https with a host, so the
 * engine's other protocols and local paths are refused. Reasons for a refusal may name the scheme
 * but not the query.
 */
#include "platform/media/media_address_policy.h"

#include <gtest/gtest.h>

#include "platform/media/media_error.h"

namespace quorlen::media {
namespace {

TEST(MediaAddressPolicy, OnlyWellFormedHttpAndHttpsWithAHostPass) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://cdn.example.com/v/123.mp4", true},
      {"http://127.0.0.1:8080/clip.mkv?X-Amz-Signature=abc", true},
      {"HTTPS://CDN.example.com/a.m3u8", true},
      {"https://host/v%C3%ADdeo.mp4", true},
      {"https://[::1]:443/x", true},
      {"ytdl://https://youtube.example/watch", false},
      {"file:///etc/passwd", false},
      {"file:clip.mp4", false},
      {"av://lavfi:testsrc2", false},
      {"lavfi://testsrc", false},
      {"edl://a.mkv,0,10", false},
      {"memory://hello", false},
      {"fd://3", false},
      {"/home/user/clip.mp4", false},
      {"clip.mp4", false},
      {"https://", false},
      {"http:/host/x", false},
      {"https://host/a%zz", false},
      {"https://host/a b", false},
      {"https://host/a\nb", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // The scheme is compared without regard to case, while a broken percent escape such as %zz, a
    // space or a line break refuses an otherwise good address.
    EXPECT_EQ(MediaAddressPolicy::allowsRemote(c.url), c.allowed) << c.url;
  }
}

TEST(MediaAddressPolicy, RefusalNamesTheReasonButNotTheQuery) {
  try {
    MediaAddressPolicy::checkRemote("ytdl://host/x?token=s3cr3t");
    FAIL() << "not refused";
  } catch (const MediaError& error) {
    EXPECT_EQ(error.kind(), MediaError::Kind::Refused);
    EXPECT_NE(std::string(error.what()).find("\"ytdl\""), std::string::npos) << error.what();
    EXPECT_EQ(std::string(error.what()).find("s3cr3t"), std::string::npos) << error.what();
  }
  // The length is given explicitly: 13 characters of address plus two bytes that are not valid
  // UTF-8.
  EXPECT_THROW(MediaAddressPolicy::checkRemote(std::string_view("https://host/\xff\xfe", 15)), MediaError);
}

TEST(MediaAddressPolicy, LoggableAndScrubDropCredentials) {
  // User, password, query and fragment are dropped; the port stays.
  EXPECT_EQ(MediaAddressPolicy::loggable("https://user:pw@cdn.example.com:8443/v/1.mp4?sig=abc#t=3"),
            "https://cdn.example.com:8443/v/1.mp4");
  EXPECT_EQ(MediaAddressPolicy::loggable("/tmp/clip.mkv"), "/tmp/clip.mkv");
  // An address in running text reaches to the next space, so the full stop and the closing bracket
  // go together with the queries they follow.
  EXPECT_EQ(MediaAddressPolicy::scrub("Failed to open https://h/a.mp4?X-Amz-Signature=s3cr3t. (http://u:p@h2/b?x)"),
            "Failed to open https://h/a.mp4 (http://h2/b");
  EXPECT_EQ(MediaAddressPolicy::scrub("no address here"), "no address here");
}

}  // namespace
}  // namespace quorlen::media
