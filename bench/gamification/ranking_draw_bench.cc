// The first draw of the colleagues' ranking with 5 000 entries already in the
// state holder: time from opening the page to its first drawn frame with the
// rows shown, and how many rows were made for it.
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <glibmm/main.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <nlohmann/json.hpp>

#include "app/account/gamification_provider.h"
#include "app/account/ranking_screen.h"
#include "app/core/dot_env.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/shell/setup_locator.h"
#include "bench/media/bench_runs.h"
#include "bench/scratch_directory.h"
#include "platform/async/task.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/ui/shell/app_shell.h"
#include "platform/ui/state/state_scope.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_gamification.h"
#include "tests/backend/test_backend.h"

namespace {

using quorlen::bench::Clock;
using quorlen::bench::ms;
using quorlen::bench::pumpUntil;

constexpr int kUsers = 5000;

// Runs the loop for `duration`; a timer wakes the blocking iteration.
void runFor(std::chrono::milliseconds duration) {
  bool over = false;
  Glib::signal_timeout().connect_once([&] { over = true; }, duration.count());
  pumpUntil([&] { return over; });
}

// The list is already in falling order of monthly points. Every fifth user has no department;
// among the others odd indexes get "Vendas" and even ones "Tecnologia".
nlohmann::ordered_json leaderboard() {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (int i = 0; i < kUsers; ++i) {
    nlohmann::ordered_json user = {{"_id", "user-" + std::to_string(i)},
                                   {"username", "colaborador" + std::to_string(i)},
                                   {"fullName", "Colaboradora Número " + std::to_string(i)},
                                   {"monthlyXp", kUsers - i},
                                   {"totalXp", 4 * (kUsers - i)}};
    if (i % 5 != 0) user["department"] = i % 2 ? "Vendas" : "Tecnologia";
    list.push_back(std::move(user));
  }
  // Rank and points match the list: index 4321 has 5000 - 4321 = 679 monthly points.
  return {{"leaderboard", list}, {"userRank", 4321}, {"userXp", 679}};
}

}  // namespace

int main(int argc, char** argv) {
  // Nine runs by default; zero, a negative number or plain text is raised to one.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "needs a display (run under xvfb-run -a)\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  // Set after GTK's start-up, which takes the locale from the environment and would undo an
  // earlier call.
  std::setlocale(LC_NUMERIC, "C");

  // The locator holds the preferences store, which saves into the folder.
  const quorlen::bench::ScratchDirectory scratch([] { quorlen::app::sl().reset(); });
  const std::string& directory = scratch.path();
  int status = 0;
  {
    quorlen::test::TestBackend backend;
    quorlen::test::installSampleData(backend);
    quorlen::test::installGamificationSampleData(backend);
    // The backend answers with the full list of 5 000 in place of a small sample.
    backend.on("GET", "/api/gamification/leaderboard", quorlen::test::Reply::json(200, leaderboard()));
    quorlen::app::DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
    quorlen::app::LocatorOptions options;
    options.secureStore = std::make_shared<quorlen::storage::MemorySecureStore>();
    options.preferencesFile = std::string(directory) + "/preferences.json";
    quorlen::app::setupLocator(std::move(options));
    auto auth = quorlen::app::sl().get<quorlen::services::AuthService>();
    auto login = auth->login("bruno@acme.demo", "demo1234");
    // The login runs on the main loop, so the loop is pumped until it is done. A result that tests
    // true is treated as a failed login.
    if (!pumpUntil([&] { return login.done(); }) || login.result()) {
      std::fprintf(stderr, "could not sign in against the test backend\n");
      return 1;
    }
    // The state is filled before any page opens, so the timings leave out the first fetch. The
    // exact count is checked, since a shorter list would make the figures meaningless.
    auto state = quorlen::app::sl().get<quorlen::app::GamificationProvider>();
    auto load = state->fetchLeaderboard();
    if (!pumpUntil([&] { return load.done(); }) || state->leaderboard().size() != std::size_t(kUsers)) {
      std::fprintf(stderr, "the ranking did not load\n");
      return 1;
    }

    quorlen::ui::StateScope scope;
    // Hands out the state loaded above instead of a fresh one, so each page opened below finds the
    // entries already there.
    scope.registerFactory<quorlen::app::GamificationProvider>([state] { return state; });
    Gtk::Window window;
    window.set_default_size(800, 720);
    quorlen::ui::AppShell shell;
    scope.attach(shell);
    window.add(shell);
    // An empty page stays at the bottom, so each ranking page can be popped and the next one
    // pushed onto the same starting point.
    shell.navigator().push(std::make_unique<Gtk::Box>());
    window.show_all();
    // Lets the window's own first drawing settle, so that it does not fall into the first timing.
    runFor(std::chrono::milliseconds(300));

    std::vector<double> times;
    std::size_t rows = 0;
    for (int run = 0; run < runs && status == 0; ++run) {
      bool drawn = false;
      // Stays null until the page exists, so a frame drawn before that is not taken for the
      // ranking's.
      quorlen::app::RankingScreen* screen = nullptr;
      // The handler runs ahead of the window's default one, and returning false lets the normal
      // drawing go on. The flag is looked at only once control is back in the loop, so the time
      // includes the drawing itself.
      sigc::connection draw = window.signal_draw().connect(
          [&](const Cairo::RefPtr<Cairo::Context>&) {
            if (screen && !screen->rows().empty()) drawn = true;
            return false;
          },
          false);
      // The clock starts before the page is constructed, so building it counts as part of opening
      // it.
      const auto start = Clock::now();
      auto page = std::make_unique<quorlen::app::RankingScreen>();
      // The plain pointer is kept because the navigator takes ownership next; it is valid until
      // the pop below.
      screen = page.get();
      shell.navigator().push(std::move(page));
      if (!pumpUntil([&] { return drawn; })) status = 1;
      times.push_back(ms(Clock::now() - start));
      // Read straight after the first frame, before further loop turns could add rows.
      rows = screen->rows().size();
      // The handler uses this run's flag and page, so it has to go before the page is popped and
      // the flag leaves scope.
      draw.disconnect();
      // A load still in progress is allowed to end, so that it does not run into the next timing.
      pumpUntil([&] { return !state->isLoading(); });
      shell.navigator().pop();
      // Gives the closing page time to finish before the clock starts again.
      runFor(std::chrono::milliseconds(300));
    }
    if (status == 0) {
      std::printf("Ranking of %d colleagues, first drawn frame with rows, milliseconds, %d runs:\n", kUsers, runs);
      quorlen::bench::printRow("open -> first frame with rows", times, times);
      std::printf("  rows made for the first frame: %zu of %d\n", rows, kUsers - 3);
    } else {
      std::fprintf(stderr, "the ranking page never drew its rows\n");
    }
    // Takes the shell out of the window while both still exist.
    window.remove();
  }
  // By now the block has released its own handles on the state and the login service, so the
  // locator is emptied last.
  quorlen::app::sl().reset();
  quorlen::app::DotEnv::instance().reset({});
  return status;
}
