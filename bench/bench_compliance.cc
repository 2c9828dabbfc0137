// The console's compliance reports at scale, each against a bare floor in the
// same run: 50 000 proof-of-attention rows decoded into PoaReportModel (the
// reply's JSON path, the search keys and a first filtering) against a bare
// nlohmann parse of the same bytes; a keystroke's re-filter against a bare
// substring scan of the lower-cased strings; a 20 MB CSV made formula-safe
// against a bare copy of its bytes. No display needed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/console/csv_formula_guard.h"
#include "app/console_content/poa_report_tab.h"
#include "app/core/models/poa_report_model.h"
#include "bench/media/bench_runs.h"
#include "platform/http/response.h"

namespace {

using quorlen::bench::Clock;
using quorlen::bench::ms;

// Generates one attention reply and one CSV, then in each run times every floor next to the real
// operation on the same input. The data flows in one chain: decodeAttention's rows give the search
// keys, and the same keys feed both the bare scan and PoaReportTab's filter. Results are checked
// as they are made, and a wrong row count or a filter that disagrees with the scan exits with 1
// before anything is printed.
constexpr int kAttentionRows = 50000;
// Decimal megabytes, and a lower bound: the generator stops after the row that reaches it.
constexpr std::size_t kCsvBytes = 20u * 1000u * 1000u;

// Lower-cased, "ana" occurs in the first of these names and in the second video title. Rows with i
// % 8 == 0 therefore match by name (6 250) and rows with i % 6 == 1 by title (8 334); the former
// are even and the latter odd, so no row matches both ways.
const char* const kCompliancePeople[] = {"Ana.Silva", "Bruno Alves", "Carla Dias", "Élio Souza",
                                         "Dora Lima", "Fábio Nunes", "Gina Rocha", "Heitor Melo"};
const char* const kComplianceVideos[] = {"EPI obrigatório", "Banana safety",           "NR-12 Máquinas",
                                         "Ética e Conduta", "Segurança da Informação", "Primeiros Socorros"};
const char* const kComplianceSectors[] = {"Operações", "Vendas", "RH", "Logística"};

// Optional fields are really absent, not null, in part of the rows, so the decoder meets both
// shapes. Row 15 is certified and dated but has no department; row 1 has a department but no date.
// Percentages run from 0.0 to 99.9.
std::string attentionBytes() {
  nlohmann::json rows = nlohmann::json::array();
  for (int i = 0; i < kAttentionRows; ++i) {
    nlohmann::json user = {{"username", std::string(kCompliancePeople[i % 8]) + " " + std::to_string(i)},
                           {"email", "pessoa" + std::to_string(i) + "@acme.demo"}};
    if (i % 5) user["department"] = kComplianceSectors[i % 4];
    nlohmann::json row = {{"_id", "poa-" + std::to_string(i)},
                          {"videoId", "video-" + std::to_string(i % 300)},
                          {"videoTitle", kComplianceVideos[i % 6]},
                          {"certified", i % 3 == 0},
                          {"watchedPercentage", (i % 1000) / 10.0},
                          {"totalWatchTimeSeconds", 30 + i % 600},
                          {"user", user}};
    if (i % 3 == 0) row["certifiedAt"] = "2024-03-05T23:30:00Z";
    rows.push_back(std::move(row));
  }
  return rows.dump();
}

// Names, statuses and amounts as a training export has them; every fourth
// name starts like a formula.
std::string csvBytes() {
  std::string csv = "nome,email,trilha,status,progresso\r\n";
  const char* const starts[] = {"=HYPERLINK(\"x\")", "+55 11", "-2", "@a"};
  for (int i = 0; csv.size() < kCsvBytes; ++i) {
    // The formula starts take turns over every fourth row: i = 0 gives the first, 4 the second, 12
    // the last, and 16 the first again. The other rows carry a plain name.
    csv += i % 4 == 0 ? std::string(starts[(i / 4) % 4]) : std::string(kCompliancePeople[i % 8]);
    // The third field holds a comma inside quotes, so the column borders cannot be found by
    // splitting at commas alone.
    csv += ",pessoa" + std::to_string(i) + "@acme.demo,\"Segurança, módulo " + std::to_string(i % 12) +
           "\",Concluído," + std::to_string(i % 101) + "\r\n";
  }
  return csv;
}

// Takes the path of a real JSON reply through http::Response. The reply and its parsed tree end
// with this call; only the models outlive it.
std::vector<quorlen::app::PoaReportModel> decodeAttention(const std::string& bytes) {
  quorlen::http::Response reply(200, "OK", {{"Content-Type", "application/json"}}, bytes);
  const nlohmann::json rows = reply.jsonList();
  std::vector<quorlen::app::PoaReportModel> models;
  models.reserve(rows.size());
  for (const auto& row : rows) models.push_back(quorlen::app::PoaReportModel::fromJson(row));
  return models;
}

}  // namespace

int main(int argc, char** argv) {
  using quorlen::app::PoaReportTab;
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::string attention = attentionBytes();
  const std::string csv = csvBytes();

  std::vector<double> bareParse, bareParseFreed, decode, bareScan, refilter, bareCopy, neutralise;
  std::size_t shown = 0;
  std::size_t scanned = 0;
  std::size_t written = 0;
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    // This tree lives until the end of the pass, so its release falls outside the time taken here.
    nlohmann::json parsed = nlohmann::json::parse(attention);
    bareParse.push_back(ms(Clock::now() - start));
    if (parsed.size() != kAttentionRows) return 1;
    // The decode below also frees the tree it parsed; this floor does too.
    start = Clock::now();
    {
      nlohmann::json freed = nlohmann::json::parse(attention);
      if (freed.size() != kAttentionRows) return 1;
    }
    bareParseFreed.push_back(ms(Clock::now() - start));

    start = Clock::now();
    std::vector<quorlen::app::PoaReportModel> rows = decodeAttention(attention);
    std::vector<PoaReportTab::SearchKey> keys = PoaReportTab::searchKeysOf(rows);
    // Default filters must let each row through, which the size check after the timing confirms.
    std::vector<std::size_t> all = PoaReportTab::filter(rows, keys, PoaReportTab::Filters{});
    decode.push_back(ms(Clock::now() - start));
    if (all.size() != rows.size()) return 1;

    // The keystroke that makes "an" into "ana".
    const std::string query = PoaReportTab::lowered("ana");
    start = Clock::now();
    std::vector<std::size_t> bare;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // A row is taken once even when the text occurs twice, as in "banana". The positions are
      // gathered in ascending order.
      if (keys[i].username.find(query) != std::string::npos || keys[i].videoTitle.find(query) != std::string::npos) {
        bare.push_back(i);
      }
    }
    bareScan.push_back(ms(Clock::now() - start));
    start = Clock::now();
    PoaReportTab::Filters filters;
    filters.query = query;
    std::vector<std::size_t> matched = PoaReportTab::filter(rows, keys, filters);
    refilter.push_back(ms(Clock::now() - start));
    // Compares order as well as content, so the filter has to return ascending row positions just
    // as the scan does.
    if (matched != bare) return 1;
    shown = matched.size();
    scanned = keys.size();

    start = Clock::now();
    // Building from pointer and length gives the new string its own buffer, so the floor includes
    // the allocation as well as the copying.
    std::string copy(csv.data(), csv.size());
    bareCopy.push_back(ms(Clock::now() - start));
    if (copy.size() != csv.size()) return 1;
    start = Clock::now();
    std::string safe = quorlen::app::CsvFormulaGuard::neutralise(csv);
    neutralise.push_back(ms(Clock::now() - start));
    written = safe.size();
  }

  std::printf("Compliance reports, milliseconds, %d runs:\n", runs);
  quorlen::bench::printRow("bare parse, 50 000 attention rows", bareParse, bareParse);
  quorlen::bench::printRow("bare parse, tree freed", bareParseFreed, bareParseFreed);
  // Set against the floor that also frees its tree, since decodeAttention releases its own before
  // returning.
  quorlen::bench::printRow("decode into rows + keys + filter", decode, bareParseFreed);
  quorlen::bench::printRow("bare substring scan", bareScan, bareScan);
  quorlen::bench::printRow("keystroke re-filter", refilter, bareScan);
  quorlen::bench::printRow("bare copy, 20 MB CSV", bareCopy, bareCopy);
  quorlen::bench::printRow("formula-safe CSV", neutralise, bareCopy);
  std::printf("(%zu of %zu rows match \"ana\"; CSV %zu bytes in, %zu out)\n", shown, scanned, csv.size(), written);
  return 0;
}
