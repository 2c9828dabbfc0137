/*
 * Checks how a Response turns its raw bytes into text and JSON, without any network. The
 * Content-Type header decides the charset, text() converts to UTF-8 or throws DecodeError, and
 * json() works on that converted text. The remaining tests cover splitting the header and looking
 * headers up.
 */
#include <gtest/gtest.h>

#include "platform/http/decode_error.h"
#include "platform/http/response.h"

namespace quorlen::http {
namespace {

// Passing nullopt leaves the header out altogether, which is not the same as an empty type. The
// lower-case name makes the tests depend on a lookup that ignores case.
Response reply(std::optional<std::string> contentType, std::string body) {
  Headers headers;
  if (contentType) headers.emplace_back("content-type", *contentType);
  return Response(200, "OK", std::move(headers), std::move(body));
}

TEST(ReplyDecoding, CharsetParameterElseUtf8ForJsonElseLatin1) {
  struct Case {
    std::optional<std::string> contentType;
    std::string bytes;
    std::optional<std::string> text;  // none: DecodeError
  };
  // A charset that isn't recognized counts as missing and falls back to Latin-1, and
  // "utf-8//IGNORE" is such a name: C3 A7 gives "Ã§", not "ç". The UTF-8 default belongs to
  // application/json alone, so application/problem+json is read as Latin-1 too. A recognized
  // charset is strict, and bytes it cannot hold are an error, never replaced.
  const std::vector<Case> cases = {
      {"text/plain", "\xC3\xA7", "Ã§"},
      {"application/json", "\"A\xC3\xA7\xC3\xA3o\"", "\"Ação\""},
      {"text/plain; charset=utf-8", "ok \xC3\x28", std::nullopt},
      {std::nullopt, "\xE9t\xE9", "été"},
      {"text/plain; charset=x-no-such-charset", "caf\xE9", "café"},
      {"text/plain; charset=utf-8//IGNORE", "\xC3\xA7", "Ã§"},
      {"text/html; charset=ISO-8859-1", "\xE7\xE3", "çã"},
      {"text/csv; charset=windows-1252", "\x80", "€"},
      {"application/json; charset=\"UTF-8\"", "\xC3\xA9", "é"},
      {"APPLICATION/JSON", "\xC3\xA9", "é"},
      {"application/json", "\xFF", std::nullopt},
      {"application/problem+json", "\xC3\xA9", "Ã©"},
      {"text/plain; charset=utf-8", "\xC0\xAF", std::nullopt},      // overlong "/"
      {"text/plain; charset=utf-8", "\xED\xA0\x80", std::nullopt},  // UTF-16 surrogate
      {"text/plain; charset=utf-8", "\xF0\x9F\x8E", std::nullopt},  // cut short
      {"text/plain; charset=utf-8", "\xF0\x9F\x8E\xAC", "🎬"},
      {"text/plain; charset=us-ascii", "caf\xE9", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contentType.value_or("(no Content-Type)") + " / " + c.bytes);
    auto r = reply(c.contentType, c.bytes);
    if (c.text) {
      EXPECT_EQ(r.text(), *c.text);
    } else {
      EXPECT_THROW(r.text(), DecodeError);
    }
  }
}

TEST(ReplyDecoding, ContentTypeIsSplitIntoMediaTypeAndCharset) {
  auto none = reply(std::nullopt, "");
  EXPECT_EQ(none.mediaType(), "application/octet-stream");
  EXPECT_FALSE(none.charset());
  // The space before the semicolon, the unrelated parameter and the quotes all have to go. The
  // media type is lowered, while the charset keeps its spelling.
  auto full = reply("Text/HTML ; foo=bar; Charset=\"ISO-8859-1\"", "");
  EXPECT_EQ(full.mediaType(), "text/html");
  EXPECT_EQ(full.charset(), "ISO-8859-1");
}

TEST(ReplyDecoding, JsonKeepsIntegersAndRejectsMalformedText) {
  auto r =
      reply("application/json", R"({"big":9007199254740993,"neg":-4,"real":1.5,"s":"x","b":true,"n":null,"l":[1]})");
  auto json = r.json();
  EXPECT_TRUE(json["big"].is_number_integer());
  // This is 2^53 + 1, the first whole number a double cannot hold; read as a double it would come
  // back as 9007199254740992.
  EXPECT_EQ(json["big"].get<std::uint64_t>(), 9007199254740993ull);
  EXPECT_EQ(json["neg"].get<std::int64_t>(), -4);
  EXPECT_TRUE(json["real"].is_number_float());
  EXPECT_TRUE(json["n"].is_null());
  // The ordered form starts with the first member on the wire. Plain json sorts its keys and would
  // start with "b".
  EXPECT_EQ(r.orderedJson().begin().key(), "big");

  auto latin1 = reply("application/json; charset=iso-8859-1", "{\"a\":\"\xE9\"}");
  EXPECT_EQ(latin1.json()["a"], "é");

  for (std::string bad : {"{\"token\":\"secret-value\",", "", "<html>oops</html>"}) {
    try {
      reply("application/json", bad).json();
      ADD_FAILURE() << "parsed: " << bad;
    } catch (const DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find("not valid JSON"), std::string::npos);
      // The parser's own messages quote the text around the error, so they cannot be passed on: a
      // reply may hold a token.
      EXPECT_EQ(std::string(e.what()).find("secret-value"), std::string::npos) << "the body leaks into the error";
    }
  }
}

TEST(ReplyHeaders, LookupIgnoresCaseAndKeepsOrder) {
  Response r(201, "Created", Headers{{"X-One", "1"}, {"set-cookie", "a"}, {"Set-Cookie", "b"}}, "");
  EXPECT_EQ(r.header("x-one"), "1");
  // Both cookies are kept as separate entries, three headers in all, and header() gives the first
  // match.
  EXPECT_EQ(r.header("SET-COOKIE"), "a");
  EXPECT_FALSE(r.header("missing"));
  EXPECT_EQ(r.headers().size(), 3u);
  EXPECT_TRUE(r.ok());
}

}  // namespace
}  // namespace quorlen::http
