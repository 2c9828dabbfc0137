/*
 * Drives the compliance provider and its service against scripted replies, and checks what is
 * sent, what is kept and what is dropped. A test sets the reply for a route, starts a read through
 * a setter or fetchSummary, pumps until the awaited state arrives and compares the provider's
 * figures with an expected object. Replies that are held back let a test put two reads, or a read
 * and a change of user, in a chosen order.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/async/task.h"
#include "tests/unit/compliance/compliance_backend_fixture.h"

namespace quorlen::app {
namespace {

using nlohmann::json;
using test::Reply;

constexpr const char* kSummaryPath = "/api/b2b/compliance/summary";
constexpr const char* kCsvPath = "/api/b2b/compliance/export/csv";
constexpr const char* kPdfPath = "/api/b2b/compliance/export/pdf";

// The three counts differ, so a mix-up between the fields would show in a comparison.
const json kSummary = {{"complianceRate", 0.5},
                       {"completedCount", 1},
                       {"pendingCount", 2},
                       {"overdueCount", 3},
                       {"records", json::array({{{"fullName", "Ana"}, {"status", "Concluído"}}})}};

// Gathers the provider's state in one object, so that a comparison also catches a figure that
// changed when it should not have. An unset track becomes null. Department, region and loading are
// not included, and tests that depend on them check them separately.
json complianceFigures(const ComplianceProvider& p) {
  return {{"rate", p.complianceRate()},
          {"completed", p.completedCount()},
          {"pending", p.pendingCount()},
          {"overdue", p.overdueCount()},
          {"records", p.records()},
          {"failed", p.summaryFailed()},
          {"trackId", p.selectedTrackId() ? json(*p.selectedTrackId()) : json()}};
}

class ComplianceDataTest : public ComplianceBackendFixture {
 protected:
  // Each setter starts a read of its own, so one call sends three summary requests and only the
  // last is sure to carry all three new filters. Loading ends when the last open read ends, so the
  // wait covers them all.
  void setFilters(std::optional<std::string> track, std::optional<std::string> department,
                  std::optional<std::string> region) {
    complianceProvider->setSelectedTrackId(std::move(track));
    complianceProvider->setSelectedDepartment(std::move(department));
    complianceProvider->setSelectedRegion(std::move(region));
    test::pumpUntil([&] { return !complianceProvider->isLoading(); });
  }
};

TEST_F(ComplianceDataTest, RequestsCarryTheFiltersInOrderAndTheTokenOnly) {
  signIn();
  // The explicit length keeps the embedded zero byte, where a plain C string would be cut. It
  // counts 3 bytes for the byte order mark, 11 for the header text, 2 for the line end, 5 up to
  // the zero, then the zero, 0xFF and the last line end: 25.
  const std::string csv = std::string(
      "\xEF\xBB\xBF"
      "nome;status\r\n=1;ok\0\xFF\r\n",
      25);
  const std::string pdf = std::string(
      "%PDF-1.4\n\0\x01\xFE"
      " binary",
      19);
  backend.on("GET", kSummaryPath, Reply::json(200, kSummary));
  // The declared charset must not lead to a conversion: the caller gets the same bytes, mark and
  // zero included.
  backend.on("GET", kCsvPath, Reply::bytes(200, csv, "text/csv; charset=latin1"));
  backend.on("GET", kPdfPath, Reply::bytes(200, pdf, "application/pdf"));
  struct Case {
    std::string name;
    std::optional<std::string> track, department, region;
    std::string query;
  };
  // An empty text counts as no filter and leaves no bare "department=" in the query. Values are
  // form-encoded: a space becomes "+", "&" becomes "%26" and "/" becomes "%2F".
  const std::vector<Case> cases = {
      {"no filters", std::nullopt, std::nullopt, std::nullopt, ""},
      {"track and region", "t1", std::nullopt, "Sul & Norte", "trackId=t1&region=Sul+%26+Norte"},
      {"empty texts left out", "", "", "Norte", "region=Norte"},
      {"all three in order", "t/2", "Segurança", "Sul", "trackId=t%2F2&department=Seguran%C3%A7a&region=Sul"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The record grows from case to case, so only requests from this index on belong to the
    // current one.
    const std::size_t first = backend.requests().size();
    setFilters(c.track, c.department, c.region);
    EXPECT_EQ(test::await(complianceProvider->downloadReportCsv()), std::optional<std::string>(csv));
    EXPECT_EQ(test::await(complianceProvider->downloadReport()), std::optional<std::string>(pdf));
    const std::string expectedUrl = c.query.empty() ? "" : "?" + c.query;
    EXPECT_EQ(compliance->filteredUrl(kPdfPath, c.track, c.department, c.region),
              api->baseUrl() + kPdfPath + expectedUrl);
    const auto all = backend.requests();
    int summaries = 0;
    for (std::size_t i = first; i < all.size(); ++i) {
      const auto& r = all[i];
      if (r.path != kSummaryPath && r.path != kCsvPath && r.path != kPdfPath) continue;
      // The first two reads may still carry filters of the case before. In "track and region" the
      // first one goes out with trackId=t1 but without the region, so only the third is compared
      // with the full query.
      if (r.path == kSummaryPath && ++summaries < 3) continue;  // each setter reads once
      EXPECT_EQ(r.query, c.query) << r.path;
      EXPECT_EQ(r.header("Authorization"), "Bearer " + token());
      EXPECT_EQ(r.header("x-api-key"), std::nullopt);
    }
    // Three reads are expected even with no filters, so setting an empty filter still reads.
    EXPECT_EQ(summaries, 3);
  }
}

TEST_F(ComplianceDataTest, OnlyA200CountsAndSignedOutSendsNothing) {
  using Download = std::function<async::Task<std::optional<std::string>>(services::ComplianceService&)>;
  const Download csv = [](services::ComplianceService& s) {
    return s.downloadComplianceCsv(std::nullopt, std::nullopt, std::nullopt);
  };
  const Download pdf = [](services::ComplianceService& s) {
    return s.downloadCompliancePdf(std::nullopt, std::nullopt, std::nullopt);
  };
  // No one is signed in yet, so each call must give nothing without sending. The round trip comes
  // before the record is read, so that a stray request would have had time to show up in it.
  EXPECT_EQ(test::await(csv(*compliance)), std::nullopt);
  EXPECT_EQ(test::await(pdf(*compliance)), std::nullopt);
  EXPECT_EQ(test::await(compliance->fetchComplianceSummary(std::nullopt, std::nullopt, std::nullopt)), std::nullopt);
  backend.roundTrip();
  for (const auto& r : backend.requests()) EXPECT_EQ(r.path.find("/compliance/"), std::string::npos);

  signIn();
  struct Case {
    std::string name;
    std::optional<Reply> reply;  // none: refused connection
    bool logged;
  };
  // Any status but 200 gives the same empty result as a lost connection, but only the lost
  // connection writes an error line.
  const std::vector<Case> cases = {{"no content", Reply::empty(204), false},
                                   {"created", Reply::bytes(201, "x", "text/csv"), false},
                                   {"server error", Reply::json(500, json::object()), false},
                                   {"no connection", std::nullopt, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.reset();
    // Captures this case alone, so a line logged by an earlier case cannot count here.
    test::LogCapture caseLogs;
    if (c.reply) {
      backend.on("GET", kCsvPath, *c.reply);
      backend.on("GET", kPdfPath, *c.reply);
      backend.on("GET", kSummaryPath, *c.reply);
    }
    // A case without a reply goes to the service whose address refuses connections; the session is
    // the same.
    services::ComplianceService& s = c.reply ? *compliance : *refusingCompliance;
    EXPECT_EQ(test::await(csv(s)), std::nullopt);
    EXPECT_EQ(test::await(pdf(s)), std::nullopt);
    EXPECT_EQ(test::await(s.fetchComplianceSummary(std::nullopt, std::nullopt, std::nullopt)), std::nullopt);
    EXPECT_EQ(caseLogs.contains("Error downloading compliance CSV: "), c.logged);
    EXPECT_EQ(caseLogs.contains("Error downloading compliance PDF: "), c.logged);
    EXPECT_EQ(caseLogs.contains("Error fetching compliance summary: "), c.logged);
  }
}

TEST_F(ComplianceDataTest, SummaryIsTakenWholeOrNotAtAll) {
  signIn();
  backend.on("GET", kSummaryPath, Reply::json(200, kSummary));
  test::await(complianceProvider->fetchSummary());
  // The reference for a kept state: the figures of kSummary, no failure and no track.
  const json good = complianceFigures(*complianceProvider);
  struct Case {
    std::string name;
    json reply;
    std::function<void(json&)> expect;  // changes `good` into the expected figures
  };
  // Counts are cut toward zero, so 3.7 gives 3 and -1.9 gives -1, and an absent count gives 0. In
  // the bad replies the valid rate 0.9 stands beside the broken field: if fields were stored one
  // by one, it would replace the 0.5 of the good summary.
  const std::vector<Case> cases = {
      {"counts truncated, records absent",
       {{"complianceRate", 0.25}, {"completedCount", 3.7}, {"pendingCount", -1.9}},
       [](json& f) {
         f["rate"] = 0.25;
         f["completed"] = 3;
         f["pending"] = -1;
         f["overdue"] = 0;
         f["records"] = json::array();
       }},
      {"a count that is text", {{"complianceRate", 0.9}, {"completedCount", "x"}}, [](json& f) { f["failed"] = true; }},
      {"records not a list", {{"complianceRate", 0.9}, {"records", "x"}}, [](json& f) { f["failed"] = true; }},
      {"a record not an object", {{"records", json::array({1})}}, [](json& f) { f["failed"] = true; }},
      {"a list instead of an object", json::array(), [](json& f) { f["failed"] = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a good read, so neither figures nor the failed flag carry over from
    // the one before.
    backend.on("GET", kSummaryPath, Reply::json(200, kSummary));
    test::await(complianceProvider->fetchSummary());
    backend.on("GET", kSummaryPath, Reply::json(200, c.reply));
    test::await(complianceProvider->fetchSummary());
    json expected = good;
    c.expect(expected);
    EXPECT_EQ(complianceFigures(*complianceProvider), expected);
    EXPECT_FALSE(complianceProvider->isLoading());
  }
  // A failure keeps the figures, says so, and the next good read clears it.
  backend.on("GET", kSummaryPath, Reply::json(500, json::object()));
  test::await(complianceProvider->fetchSummary());
  json failed = good;
  failed["failed"] = true;
  EXPECT_EQ(complianceFigures(*complianceProvider), failed);
  backend.on("GET", kSummaryPath, Reply::json(200, kSummary));
  test::await(complianceProvider->fetchSummary());
  EXPECT_EQ(complianceFigures(*complianceProvider), good);
}

TEST_F(ComplianceDataTest, OnlyTheNewestReadCountsAndLoadingLastsUntilTheLastEnds) {
  signIn();
  json older = kSummary;
  older["completedCount"] = 99;
  // The first read is held and the second is answered at once, so the replies arrive in reverse
  // order.
  backend.onSequence("GET", kSummaryPath, {Reply::never(), Reply::json(200, kSummary)});
  complianceProvider->setSelectedTrackId("a");
  // The first request must have reached the backend before the second starts, or the held reply
  // could go to the wrong one.
  test::pumpUntil([&] { return !requestsTo(kSummaryPath).empty(); });
  complianceProvider->setSelectedTrackId("b");
  test::pumpUntil([&] { return complianceProvider->completedCount() == 1; });
  // The newest figures are already shown, but the held read is still open, so loading must not
  // have ended.
  EXPECT_TRUE(complianceProvider->isLoading());
  backend.answerHeld(Reply::json(200, older));
  test::pumpUntil([&] { return !complianceProvider->isLoading(); });
  // The older reply said 99 and came last; a 1 here shows that it was dropped.
  EXPECT_EQ(complianceProvider->completedCount(), 1);
  EXPECT_FALSE(complianceProvider->summaryFailed());
}

TEST_F(ComplianceDataTest, AnotherUserStartsWithNothingAndLateRepliesAreDropped) {
  signIn();
  backend.on("GET", kSummaryPath, Reply::json(200, kSummary));
  setFilters("t1", "Vendas", "Sul");
  ASSERT_EQ(complianceProvider->completedCount(), 1);
  backend.on("GET", kSummaryPath, Reply::never());
  auto late = complianceProvider->fetchSummary();
  // setFilters sent three reads, so the fourth is the held one. It has to be under way when the
  // user changes.
  test::pumpUntil([&] { return requestsTo(kSummaryPath).size() == 4; });
  // No sign-out comes between, so the change of user alone has to clear the provider.
  signIn("otavio@chefclub.demo");
  // A newly built provider serves as the reference for an empty state, so the defaults need not be
  // repeated here.
  const json empty = complianceFigures(ComplianceProvider(*compliance));
  EXPECT_EQ(complianceFigures(*complianceProvider), empty);
  EXPECT_EQ(complianceProvider->selectedDepartment(), std::nullopt);
  EXPECT_EQ(complianceProvider->selectedRegion(), std::nullopt);
  EXPECT_FALSE(complianceProvider->isLoading());
  backend.answerHeld(Reply::json(200, kSummary));
  // Waiting for the old read makes sure its reply has been handled before the figures are compared
  // again.
  test::await(late);
  EXPECT_EQ(complianceFigures(*complianceProvider), empty);
  EXPECT_FALSE(complianceProvider->isLoading());
}

TEST_F(ComplianceDataTest, ResetNotifiesOnceWithAllFiltersClearedThenReads) {
  signIn();
  backend.on("GET", kSummaryPath, Reply::json(200, kSummary));
  setFilters("t1", "Vendas", "Sul");
  std::vector<json> seen;
  // Takes the state at the moment of each notification, so a half-cleared set of filters would
  // show up as an entry of its own.
  auto watch = complianceProvider->addListener([&] {
    seen.push_back({complianceProvider->selectedTrackId().has_value(),
                    complianceProvider->selectedDepartment().has_value(),
                    complianceProvider->selectedRegion().has_value(), complianceProvider->isLoading()});
  });
  const std::size_t before = requestsTo(kSummaryPath).size();
  complianceProvider->resetFilters();
  ASSERT_EQ(seen.size(), 2u);  // the reset, then the start of the read
  EXPECT_EQ(seen[0], json({false, false, false, false}));
  EXPECT_EQ(seen[1], json({false, false, false, true}));
  test::pumpUntil([&] { return !complianceProvider->isLoading(); });
  const auto sent = requestsTo(kSummaryPath);
  // Clearing the filters through the three setters would send three reads; the reset adds just
  // one.
  ASSERT_EQ(sent.size(), before + 1);
  EXPECT_EQ(sent.back().query, "");
}

}  // namespace
}  // namespace quorlen::app
