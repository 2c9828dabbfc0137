// quorlen-test-backend [--port N]: the test backend with its sample data, for
// the demo. Prints "QUORLEN_BACKEND_URL=<url>" once listening and runs until
// SIGTERM or SIGINT.
#include <glib-unix.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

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
  std::cerr << "usage: quorlen-test-backend [--port N]" << std::endl;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint16_t port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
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
