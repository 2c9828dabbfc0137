// The content factory's document encoding against bare GLib Base64, in one run.
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/creation/factory_document.h"

namespace quorlen::bench {
namespace {

// 20 shifted by 20 bits is 20 971 520 bytes, a multiple of 8, so the fill loop in main leaves no
// tail.
constexpr std::size_t kDocumentSize = 20u << 20;
constexpr int kRuns = 5;

// Matches the field name at the start of a line only. strtol then skips the blanks and stops
// before the unit, so "VmRSS:   1234 kB" gives 1234; an absent field gives -1.
long factoryStatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::string(field).size(), nullptr, 10);
  }
  return -1;
}

// Resets the peak resident size to the current one; gives the current one.
long factoryResetPeakKb() {
  // On Linux, writing 5 here sets VmHWM back to the present resident size. The temporary stream is
  // flushed and closed at the end of the statement, before the status is read.
  std::ofstream("/proc/self/clear_refs") << "5";
  return factoryStatusKb("VmRSS:");
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy, so the caller's order stays. The list must not be empty; of five values it
// takes index 2.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace
}  // namespace quorlen::bench

int main() {
  using namespace quorlen;
  using namespace quorlen::bench;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("factory-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / "manual.pdf";
  std::string bytes(kDocumentSize, '\0');
  // The fixed seed gives the same document on every run.
  std::mt19937_64 random(42);
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    const std::uint64_t word = random();
    std::memcpy(bytes.data() + i, &word, 8);
  }
  // The unnamed stream closes here, so the whole file is written before the encoder opens it.
  std::ofstream(path, std::ios::binary) << bytes;

  std::vector<double> ours;
  std::vector<double> bare;
  std::vector<double> encodeOnly;
  long growthKb = 0;
  bool sameText = true;
  for (int run = 0; run < kRuns; ++run) {
    auto start = std::chrono::steady_clock::now();
    gchar* reference = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    bare.push_back(millisecondsSince(start));
    // Built outside both timings, and before the peak is reset, so this copy of the text is not
    // counted as growth.
    std::string expectedBody = std::string("{\"file\":\"") + reference + "\",\"mimeType\":\"application/pdf\"}";
    g_free(reference);

    // The document's bytes are not held by the encoder's side: it reads the file.
    const long before = factoryResetPeakKb();
    start = std::chrono::steady_clock::now();
    app::FactoryDocument::Encoded encoded = app::FactoryDocument::encode(path);
    encodeOnly.push_back(millisecondsSince(start));
    // The start is not taken again, so the next figure covers reading, encoding and building the
    // body together.
    std::string body =
        app::FactoryDocument::scriptRequestBody(std::move(encoded.base64), app::FactoryDocument::mediaTypeFor(path));
    ours.push_back(millisecondsSince(start));
    // The peak since the reset less the resident size at the reset; the worst run is kept, not the
    // median.
    growthKb = std::max(growthKb, factoryStatusKb("VmHWM:") - before);
    sameText = sameText && body == expectedBody;
  }
  std::filesystem::remove_all(dir);

  const double ratio = median(ours) / median(bare);
  // Kilobytes to bytes, then over the document's size: a growth of 81 920 kB gives 4.00.
  const double growth = double(growthKb) * 1024.0 / double(kDocumentSize);
  std::printf("document %zu MiB, %d runs (median)\n", kDocumentSize >> 20, kRuns);
  std::printf("  read + encode + body   %8.1f ms\n", median(ours));
  std::printf("    of which read + encode %6.1f ms\n", median(encodeOnly));
  std::printf("  bare g_base64_encode   %8.1f ms\n", median(bare));
  std::printf("  ratio                  %8.2f (aim 1.50)\n", ratio);
  std::printf("  peak RSS growth        %8.2f x the document (aim 4.00)\n", growth);
  std::printf("  same body as GLib's    %s\n", sameText ? "yes" : "NO");
  // A failure is a wrong body; whether the figures meet their aims is for
  // whoever reads them (scripts/bench.sh judges them over several runs).
  return sameText ? 0 : 1;
}
