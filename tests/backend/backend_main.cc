// quorlen-test-backend [--port N] [--hold "METHOD /path/:id"]...: the test
// backend with its sample data, for the demo. Each --hold leaves that route's
// requests unanswered (a hung backend). Prints "QUORLEN_BACKEND_URL=<url>"
// once listening and runs until SIGTERM or SIGINT.
#include <glib-unix.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_ai_tutor.h"
#include "tests/backend/sample_data_catalogue.h"
#include "tests/backend/sample_data_certificates.h"
#include "tests/backend/sample_data_compliance.h"
#include "tests/backend/sample_data_console.h"
#include "tests/backend/sample_data_content_factory.h"
#include "tests/backend/sample_data_feed.h"
#include "tests/backend/sample_data_gamification.h"
#include "tests/backend/sample_data_library.h"
#include "tests/backend/sample_data_media.h"
#include "tests/backend/sample_data_notifications.h"
#include "tests/backend/sample_data_operators.h"
#include "tests/backend/sample_data_profile.h"
#include "tests/backend/sample_data_settings.h"
#include "tests/backend/sample_data_shop_admin.h"
#include "tests/backend/sample_data_spaced_repetition.h"
#include "tests/backend/sample_data_telemetry.h"
#include "tests/backend/sample_data_tracks.h"
#include "tests/backend/sample_data_ugc.h"
#include "tests/backend/sample_data_uploads.h"
#include "tests/backend/test_backend.h"

namespace {

bool parsePort(const std::string& text, std::uint16_t& port) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long value = std::stoul(text);
  if (value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

int usage() {
  std::cerr << "usage: quorlen-test-backend [--port N] [--hold \"METHOD /path/:id\"]..." << std::endl;
  return 2;
}

// "GET /api/tracks/:id" -> method and pattern.
bool parseHold(const std::string& text, std::pair<std::string, std::string>& route) {
  const std::size_t space = text.find(' ');
  if (space == std::string::npos || space == 0 || space + 1 >= text.size() || text[space + 1] != '/') return false;
  route = {text.substr(0, space), text.substr(space + 1)};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint16_t port = 0;
  std::vector<std::pair<std::string, std::string>> held;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--hold" && i + 1 < argc) {
      if (!parseHold(argv[++i], held.emplace_back())) return usage();
    } else if (arg == "--port" && i + 1 < argc) {
      if (!parsePort(argv[++i], port)) return usage();
    } else if (arg.rfind("--port=", 0) == 0) {
      if (!parsePort(arg.substr(7), port)) return usage();
    } else {
      return usage();
    }
  }

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto quit = +[](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_CONTINUE;
  };
  guint term = g_unix_signal_add(SIGTERM, quit, loop);
  guint interrupt = g_unix_signal_add(SIGINT, quit, loop);

  int status = 0;
  try {
    quorlen::test::TestBackend backend(port);
    quorlen::test::installSampleData(backend);
    quorlen::test::installCatalogueSampleData(backend);
    quorlen::test::installOperatorsSampleData(backend);
    quorlen::test::installLibrarySampleData(backend);
    quorlen::test::installFeedSampleData(backend);
    quorlen::test::installTelemetrySampleData(backend);
    quorlen::test::installUploadSampleData(backend);
    quorlen::test::installMediaSampleData(backend);
    quorlen::test::installProfileSampleData(backend);
    quorlen::test::installGamificationSampleData(backend);
    quorlen::test::installTrackSampleData(backend);
    quorlen::test::installCertificateSampleData(backend);
    quorlen::test::installNotificationSampleData(backend);
    quorlen::test::installSpacedRepetitionSampleData(backend);
    quorlen::test::installContentFactorySampleData(backend);
    quorlen::test::installConsoleSampleData(backend);
    // The learner's shop and, over the same products and orders, the console's
    // administration of it.
    quorlen::test::installShopAdminSampleData(backend);
    quorlen::test::installAiTutorSampleData(backend);
    quorlen::test::installComplianceSampleData(backend);
    quorlen::test::installUgcSampleData(backend);
    quorlen::test::installSettingsSampleData(backend);
    // Added last, so these routes answer before the sample data's.
    for (const auto& [method, pattern] : held) backend.on(method, pattern, quorlen::test::Reply::never());
    std::cout << "QUORLEN_BACKEND_URL=" << backend.baseUrl() << std::endl;
    g_main_loop_run(loop);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    status = 1;
  }
  g_source_remove(term);
  g_source_remove(interrupt);
  g_main_loop_unref(loop);
  return status;
}
