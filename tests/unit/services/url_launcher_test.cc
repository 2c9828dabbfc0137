#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/services/desktop_url_launcher.h"
#include "platform/services/fake_url_launcher.h"
#include "platform/services/url_policy.h"
#include "tests/support/test_support.h"

namespace quorlen::services {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

struct UrlCase {
  std::string url;
  bool allowed;
};

void PrintTo(const UrlCase& c, std::ostream* os) { *os << '"' << c.url << '"'; }

class UrlLauncherPolicy : public ::testing::TestWithParam<UrlCase> {};

// Every refused URL must also never reach the opener of the real launcher.
TEST_P(UrlLauncherPolicy, OnlyValidWebAndMailAddressesReachTheDesktop) {
  std::vector<std::string> opened;
  DesktopUrlLauncher launcher([&opened](std::string url) -> async::Task<bool> {
    opened.push_back(url);
    co_return true;
  });
  const auto& c = GetParam();
  EXPECT_EQ(launcher.canLaunch(c.url), c.allowed);
  EXPECT_EQ(test::await(launcher.launch(c.url)), c.allowed);
  if (c.allowed) {
    EXPECT_THAT(opened, ElementsAre(c.url));
  } else {
    EXPECT_THAT(opened, IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlLauncherPolicy,
    ::testing::Values(UrlCase{"https://example.com/voucher?code=ABC", true}, UrlCase{"http://127.0.0.1:8080/", true},
                      UrlCase{"HTTPS://EXAMPLE.COM/Path", true}, UrlCase{"Http://example.com", true},
                      UrlCase{"mailto:suporte@example.com", true},
                      UrlCase{"mailto:ana@example.com?subject=Certificado%20pronto", true},
                      UrlCase{"MAILTO:ana@example.com", true},
                      // Schemes that run or open something local.
                      UrlCase{"file:///etc/passwd", false}, UrlCase{"javascript:alert(1)", false},
                      UrlCase{"JavaScript:alert(1)", false}, UrlCase{"ftp://example.com/file", false},
                      UrlCase{"data:text/html,<script>x</script>", false}, UrlCase{"quorlen://open", false},
                      UrlCase{"smb://server/share", false},
                      // Not absolute or not well formed.
                      UrlCase{"", false}, UrlCase{"example.com", false}, UrlCase{"/relative/path", false},
                      UrlCase{"//example.com/x", false}, UrlCase{"https://", false}, UrlCase{"https:///path", false},
                      UrlCase{"http:example.com", false}, UrlCase{"mailto:", false},
                      UrlCase{"https://exemplo.com.br/certificado/ação", true},
                      UrlCase{"https://[2001:db8::1]:8443/x", true}, UrlCase{"https://exa mple.com/", false},
                      UrlCase{"https://example.com/a b", false}, UrlCase{"https://example.com/\n", false},
                      UrlCase{"https://exa<mple.com/", false}, UrlCase{"https://example.com/\"onload=x", false},
                      UrlCase{"https://example.com/%zz", false}, UrlCase{"https://example.com/\xff", false},
                      UrlCase{"https://example.com:99999/", false}, UrlCase{"https://[::1/", false},
                      UrlCase{std::string("https://example.com/\0evil", 25), false},
                      UrlCase{" https://example.com", false}));

TEST(DesktopUrlLauncher, LogsRefusedAndFailedLaunchesWithoutQueryOrCredentials) {
  test::LogCapture logs;
  DesktopUrlLauncher refusing([](std::string) -> async::Task<bool> { co_return false; });

  EXPECT_FALSE(test::await(refusing.launch("file:///home/ana/doc.pdf?token=s3cr3t#frag")));
  EXPECT_FALSE(test::await(refusing.launch("https://ana:pa55word@cdn.example.com/v.mp4?X-Amz-Signature=abc123")));
  EXPECT_FALSE(test::await(refusing.launch("not a url ?token=s3cr3t")));

  const auto all = logs.joined();
  EXPECT_THAT(all, HasSubstr("refused file:///home/ana/doc.pdf"));
  EXPECT_THAT(all, HasSubstr("no application opened https://cdn.example.com/v.mp4"));
  EXPECT_THAT(all, HasSubstr("refused <malformed URL>"));
  for (const char* secret : {"s3cr3t", "pa55word", "abc123", "X-Amz", "frag"}) EXPECT_THAT(all, Not(HasSubstr(secret)));
}

TEST(UrlPolicy, LoggableFormKeepsSchemeHostPortAndPath) {
  EXPECT_EQ(UrlPolicy::loggable("https://host.example:8443/a/b?q=1#x"), "https://host.example:8443/a/b");
  EXPECT_EQ(UrlPolicy::loggable("mailto:ana@example.com?subject=x"), "mailto:ana@example.com");
  EXPECT_EQ(UrlPolicy::loggable("http://[::1/?token=x"), "<malformed URL>");
  const auto longPath = UrlPolicy::loggable("https://h/" + std::string(500, 'p'));
  EXPECT_LE(longPath.size(), 210u);
}

TEST(FakeUrlLauncher, AppliesTheSamePolicyAndRecords) {
  FakeUrlLauncher fake;
  EXPECT_FALSE(test::await(fake.launch("javascript:alert(1)")));
  EXPECT_TRUE(test::await(fake.launch("https://example.com/a")));
  fake.setLaunchResult(false);
  EXPECT_FALSE(test::await(fake.launch("mailto:a@example.com")));
  EXPECT_THAT(fake.launched(), ElementsAre("https://example.com/a", "mailto:a@example.com"));
}

}  // namespace
}  // namespace quorlen::services
