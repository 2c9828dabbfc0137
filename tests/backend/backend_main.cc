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

#include "tests/backend/demo_data.h"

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
    quorlen::test::installDemoData(backend);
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
