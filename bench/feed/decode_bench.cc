// A feed page of ten realistic records through the feed's own decoding
// (reply bytes -> text by the reply's charset -> JSON -> VideoModel list)
// against a bare nlohmann parse of the same bytes, in the same run.
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/feed/feed_page.h"
#include "bench/media/bench_runs.h"
#include "platform/http/response.h"

namespace {

using quorlen::bench::Clock;

// Builds the page once as text, so both sides are given identical bytes. The records differ by
// index, so that optional values appear both set and empty: only record 4 has a shop link, only
// record 9 is locked, and records 0, 4 and 8 require the POA.
std::string pageBytes() {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (int i = 0; i < 10; ++i) {
    // Counting from 100000 keeps every id the same length.
    const std::string id = "65f1c2a9e4b0" + std::to_string(100000 + i);
    nlohmann::ordered_json translations = nlohmann::ordered_json::array();
    for (const char* lang : {"en", "es", "fr"}) {
      // nlohmann reads a braced list as an object when each entry is a pair starting with a
      // string, so this makes one object per language; nullptr becomes a JSON null.
      translations.push_back(
          {{"language", lang},
           {"subtitleUrl", "https://res.cloudinary.com/quorlen/raw/upload/v1712/subs/" + id + "_" + lang + ".vtt"},
           {"audioUrl", nullptr}});
    }
    // The same rule makes the record an object, while the four plain strings under "tags" become
    // an array. The empty user list is spelled out as an array because empty braces would give
    // null.
    list.push_back({{"_id", id},
                    {"public_id", "videos/" + id},
                    {"url", "https://res.cloudinary.com/quorlen/video/upload/v1712345678/videos/" + id + ".mp4"},
                    {"thumbnailUrl", "https://res.cloudinary.com/quorlen/video/upload/so_1/videos/" + id + ".jpg"},
                    {"titulo", "Segurança no trabalho: uso correto de EPI — módulo " + std::to_string(i + 1)},
                    {"description",
                     "Neste vídeo você aprende quando e como usar os equipamentos de proteção "
                     "individual, com exemplos do dia a dia na fábrica e no escritório."},
                    {"likes", 120 + i * 7},
                    {"isLiked", i % 3 == 0},
                    {"commentsCount", 14 + i},
                    {"tags", {"segurança", "nr6", "epi", "onboarding"}},
                    {"userId", "64ab12cd34ef5678901234" + std::to_string(i)},
                    {"creator", {{"username", "carla.souza"}, {"profilePicture", nullptr}}},
                    {"shoppableLink",
                     i == 4 ? nlohmann::ordered_json("https://loja.acme.demo/capacete") : nlohmann::ordered_json()},
                    {"allowComments", true},
                    {"isVisible", true},
                    {"isLocked", i == 9},
                    {"hasQuiz", i % 2 == 0},
                    {"dueDate", "2030-06-30T23:59:59.000Z"},
                    {"views", 1540 + i * 31},
                    {"translations", translations},
                    {"requiresPoa", i % 4 == 0},
                    {"poaIntervalSeconds", 60},
                    {"isAiGenerated", i == 2},
                    {"restrictedToUsers", nlohmann::ordered_json::array()},
                    {"company_id", "company-acme"},
                    {"createdAt", "2026-03-01T12:00:00.000Z"}});
  }
  return list.dump();
}

}  // namespace

int main() {
  const std::string bytes = pageBytes();
  quorlen::http::Headers headers = {{"Content-Type", "application/json; charset=utf-8"}};
  // The reply is built once, outside the timings, so only its decoding is measured.
  const quorlen::http::Response reply(200, "OK", headers, bytes);
  constexpr int kRuns = 21;
  constexpr int kRepeats = 200;
  std::vector<double> bare;
  std::vector<double> feed;
  // Adding up the sizes uses each result, so the compiler cannot drop the work as unused.
  std::size_t sink = 0;
  for (int run = 0; run < kRuns; ++run) {
    // The two sides take turns within each run, so a slow spell of the machine is likely to touch
    // both series.
    auto start = Clock::now();
    for (int i = 0; i < kRepeats; ++i) sink += nlohmann::json::parse(bytes).size();
    // Milliseconds for the whole batch, turned into microseconds for one page: 30 ms for 200
    // repeats gives 150.
    bare.push_back(quorlen::bench::ms(Clock::now() - start) * 1000.0 / kRepeats);
    start = Clock::now();
    for (int i = 0; i < kRepeats; ++i) sink += quorlen::app::FeedPage::decode(reply).videos.size();
    feed.push_back(quorlen::bench::ms(Clock::now() - start) * 1000.0 / kRepeats);
  }
  std::printf("Feed page of 10 records (%zu bytes), microseconds per page, %d runs of %d:\n", bytes.size(), kRuns,
              kRepeats);
  quorlen::bench::printRow("bare nlohmann::json::parse", bare, bare);
  quorlen::bench::printRow("feed: bytes->text->JSON->VideoModel", feed, bare);
  // The sum is zero only if every parse and every decode came back empty, which counts as a
  // failure.
  return sink == 0 ? 1 : 0;
}
