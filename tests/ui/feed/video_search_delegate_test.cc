/*
 * Follows the search page from typed text to the JSON handed back to its opener, against a fake
 * backend that can answer, hold or fail a request. openSearch() opens the page above the home page
 * and keeps the pending outcome in picked_. Tests type into the entry, pump until shownState()
 * changes, and then compare the rows and the recorded requests. Picking a row or going back closes
 * the page and completes picked_.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/controls/app_network_image.h"
#include "app/feed/video_search_delegate.h"
#include "tests/ui/feed/social_fixture.h"

namespace quorlen::app {
namespace {

using nlohmann::json;
using test::Reply;
using Rows = std::vector<std::pair<std::string, std::string>>;

class VideoSearchTest : public SocialTest {
 protected:
  // Opens the search page above the home page.
  VideoSearchDelegate& openSearch() {
    // Replaces the task of an earlier search, so its result has to be read before the page is
    // opened again. Pumping afterwards lets the new page reach the top before it is looked up.
    picked_.emplace(VideoSearchDelegate::open(shell->navigator().top()->page()));
    test::pumpPending();
    auto* page = dynamic_cast<VideoSearchDelegate*>(&shell->navigator().top()->page());
    // Throws because a fatal gtest assertion cannot be used in a function that returns a value.
    if (!page) throw std::runtime_error("no search page");
    return *page;
  }
  std::vector<std::string> searched() const {
    std::vector<std::string> queries;
    for (const auto& request : backend.requests()) {
      if (request.path == "/videos/search") queries.push_back(request.queryValue("q").value_or("<none>"));
    }
    return queries;
  }
  std::optional<async::Task<std::optional<json>>> picked_;
};

TEST_F(VideoSearchTest, OnlyTheNewestQuerysAnswerIsShown) {
  backend.onHandler("GET", "/videos/search", [](const test::RecordedRequest& request) {
    // The first query stays unanswered until answerHeld(), so the older answer can be made to
    // arrive after the newer one.
    if (request.queryValue("q") == "a") return Reply::never();
    return Reply::json(200, json::array({{{"titulo", "Aula ab"}, {"tags", {"ab"}}}}));
  });
  VideoSearchDelegate& search = openSearch();
  EXPECT_EQ(search.shownState(), "hint");
  search.entry().set_text("a");
  search.entry().set_text("ab");
  ASSERT_TRUE(test::pumpUntil([&] { return search.shownState() == "results"; }));
  backend.answerHeld(Reply::json(200, json::array({{{"titulo", "Só a"}}})));
  // Gives the late answer time to be delivered. Unchanged rows then mean it was dropped, not that
  // it is still on its way.
  backend.roundTrip();
  test::pumpPending();
  EXPECT_EQ(search.rowTexts(), (Rows{{"Aula ab", "Tags: ab"}}));
  // The two requests travel on connections of their own: their arrival order is the network's.
  std::vector<std::string> queries = searched();
  std::sort(queries.begin(), queries.end());
  EXPECT_EQ(queries, (std::vector<std::string>{"a", "ab"})) << "one request per change";
}

TEST_F(VideoSearchTest, HintForAnEmptyQueryAndSubmittingSearchesEvenThen) {
  backend.on("GET", "/videos/search", Reply::json(200, json::array({{{"titulo", "X"}}})));
  VideoSearchDelegate& search = openSearch();
  search.entry().set_text("nr");
  ASSERT_TRUE(test::pumpUntil([&] { return search.shownState() == "results"; }));
  search.clearButton().clicked();
  EXPECT_EQ(search.query(), "");
  EXPECT_EQ(search.shownState(), "hint");
  // Goes to the backend and back before counting, so that a search sent by clearing would have had
  // time to appear.
  backend.roundTrip();
  EXPECT_EQ(searched(), (std::vector<std::string>{"nr"})) << "clearing sends nothing";

  // Activating the entry is an explicit submit, so it gets past the hint that empty text otherwise
  // leads to and sends q as an empty string.
  search.entry().activate();
  ASSERT_TRUE(test::pumpUntil([&] { return search.shownState() == "results"; }));
  EXPECT_EQ(searched(), (std::vector<std::string>{"nr", ""}));
}

TEST_F(VideoSearchTest, RowsShowTitleAndTagsAsPlainTextAndAFailureIsNotAnEmptyResult) {
  struct Case {
    const char* name;
    Reply reply;
    std::string state;
    Rows rows;
  };
  // A missing title becomes "Sem título", and a missing tag list reads the same as an empty one.
  // The title with tags in angle brackets must appear literally, not as markup. A JSON object in
  // place of an array is a failure even with status 200, while an empty array is just "empty".
  const Case cases[] = {
      {"rows",
       Reply::json(200, json::array({{{"titulo", "<b>NR 12</b>"}, {"tags", {"nr12", "segurança"}}},
                                     {{"tags", json::array()}},
                                     {{"titulo", "Sem tags"}}})),
       "results",
       {{"<b>NR 12</b>", "Tags: nr12, segurança"}, {"Sem título", "Tags: "}, {"Sem tags", "Tags: "}}},
      {"no match", Reply::json(200, json::array()), "empty", {}},
      {"server failure", Reply::json(500, {{"error", "x"}}), "failed", {}},
      {"not a list", Reply::json(200, {{"videos", json::array()}}), "failed", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/videos/search", c.reply);
    VideoSearchDelegate& search = openSearch();
    search.entry().set_text("nr");
    // Relies on the text change having already moved the page from the hint to loading, so leaving
    // loading means that an answer was handled.
    ASSERT_TRUE(test::pumpUntil([&] { return search.shownState() != "loading"; }));
    EXPECT_EQ(search.shownState(), c.state);
    EXPECT_EQ(search.rowTexts(), c.rows);
    // Closes the page so that the next case opens its own from the home page again.
    search.backButton().clicked();
    test::pumpPending();
  }
}

TEST_F(VideoSearchTest, ThumbnailsAreRewrittenAtTheFirstUploadAndFailedOnesShowTheIcon) {
  // The first address contains "upload" twice, and the size options go in after the first one
  // only. An address without that segment, or an empty one, comes back unchanged.
  const std::vector<std::pair<std::string, std::string>> addresses = {
      {"https://res.example.test/demo/image/upload/v1/a/upload/b.jpg",
       "https://res.example.test/demo/image/upload/w_100,h_130,c_fill,q_auto,f_auto/v1/a/upload/b.jpg"},
      {"https://cdn.example.test/thumbs/b.jpg", "https://cdn.example.test/thumbs/b.jpg"},
      {"", ""},
  };
  for (const auto& [in, out] : addresses) EXPECT_EQ(VideoSearchDelegate::thumbnailAddress(in), out) << in;

  backend.on("GET", "/videos/search",
             Reply::json(200, json::array({{{"titulo", "T"}, {"url", backend.baseUrl() + "/missing/upload/t.jpg"}}})));
  // The failure is registered under the rewritten path, so the request counted below also shows
  // that the row loads the rewritten address.
  backend.on("GET", "/missing/upload/w_100,h_130,c_fill,q_auto,f_auto/t.jpg", Reply::json(404, {{"error", "x"}}));
  VideoSearchDelegate& search = openSearch();
  search.entry().set_text("t");
  ASSERT_TRUE(test::pumpUntil([&] { return search.shownState() == "results"; }));
  ASSERT_TRUE(test::pumpUntil(
      [&] { return requestsTo("GET", "/missing/upload/w_100,h_130,c_fill,q_auto,f_auto/t.jpg") == 1; }));
  AppNetworkImage* image = nullptr;
  // Walks the widget tree to find the image by its type. It is a std::function because the lambda
  // has to call itself. The last match is kept, which is enough for a list with one result.
  std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& widget) {
    if (auto* found = dynamic_cast<AppNetworkImage*>(&widget)) image = found;
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
      for (Gtk::Widget* child : container->get_children()) find(*child);
    }
  };
  find(search.rows());
  ASSERT_NE(image, nullptr);
  // The request is counted before its 404 has been handled, so the icon needs a wait of its own.
  EXPECT_TRUE(test::pumpUntil([&] { return image->showsPlaceholder(); }));
}

TEST_F(VideoSearchTest, APickReturnsTheResultAsSentAndBackReturnsNothing) {
  // The extra nested field is not one the rows display. Its return shows that the opener gets the
  // whole object and not a rebuilt one.
  const json result = {{"public_id", "v9"}, {"titulo", "T"}, {"tags", {"x"}}, {"extra", {{"n", 1}}}};
  backend.on("GET", "/videos/search", Reply::json(200, json::array({result})));
  VideoSearchDelegate& search = openSearch();
  search.entry().set_text("T");
  ASSERT_TRUE(test::pumpUntil([&] { return search.shownState() == "results"; }));
  search.rows().get_row_at_index(0)->activate();
  ASSERT_TRUE(test::pumpUntil([&] { return picked_->done(); }));
  EXPECT_EQ(picked_->result(), std::optional<json>(result));
  EXPECT_EQ(shell->navigator().depth(), 1u);

  VideoSearchDelegate& again = openSearch();
  again.backButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return picked_->done(); }));
  EXPECT_EQ(picked_->result(), std::nullopt);
  EXPECT_EQ(shell->navigator().depth(), 1u);
}

}  // namespace
}  // namespace quorlen::app
