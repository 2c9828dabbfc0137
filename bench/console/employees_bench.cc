// The employees tab at ten thousand people, each figure against a bare
// baseline of the same run:
//  - decoding 10 000 employees and 50 000 training entries into the console
//    state (request, read and decode) against a bare libsoup read and
//    nlohmann parse of the same bodies;
//  - from the lists' arrival to the tab's first drawn frame, and a search
//    keystroke, a role chip or an order change laid out and drawn again (absolute
//    milliseconds; the goals are 300 and 100);
//  - scrolling top to bottom: the most row widgets ever realised, against
//    the rows two screens hold;
//  - a 10 000-line CSV checked and previewed against g_utf8_validate and a
//    bare line split.
// Needs a display (xvfb-run) and the test backend.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>
#include <gtkmm.h>
#include <libsoup/soup.h>

#include "app/console/employee_csv_file.h"
#include "app/console/employees_tab.h"
#include "app/console/management_provider.h"
#include "bench/console/console_bench_session.h"
#include "bench/console/wait_for_frame.h"
#include "bench/media/bench_runs.h"
#include "platform/ui/state/state_scope.h"
#include "tests/backend/sample_data_console.h"
#include "tests/backend/test_backend.h"

namespace {

using quorlen::bench::Clock;
using quorlen::test::Reply;
using Json = nlohmann::ordered_json;

constexpr int kPeople = 10000;
constexpr int kEntries = 50000;

// The index patterns overlap so that filters cut across each other: every tenth person is a
// manager (1 000 in all), every fifth has an empty department and every seventh an accented name.
// Person 14 is "Élio 14", a user without a department, in Sudeste.
std::string peopleBody() {
  Json list = Json::array();
  const char* departments[] = {"Vendas", "Operações", "Tecnologia", "RH", ""};
  for (int i = 0; i < kPeople; ++i) {
    const std::string id = "emp-" + std::to_string(i);
    list.push_back({{"_id", id},
                    {"username", "user" + std::to_string(i)},
                    {"fullName", (i % 7 == 0 ? "Élio " : "Pessoa ") + std::to_string(i)},
                    {"email", "user" + std::to_string(i) + "@acme.demo"},
                    {"role", i % 10 == 0 ? "manager" : "user"},
                    {"department", departments[i % 5]},
                    {"region", i % 3 == 0 ? "Sul" : "Sudeste"},
                    {"profilePicture", nullptr},
                    {"skillsProfile", Json::array()}});
  }
  return list.dump();
}

std::string trainingBody() {
  Json list = Json::array();
  for (int i = 0; i < kEntries; ++i) {
    list.push_back({{"userId", "emp-" + std::to_string((i * 7) % kPeople)},
                    {"videoId", "video-" + std::to_string(i % 40)},
                    {"videoTitle", "Treinamento " + std::to_string(i % 40)},
                    {"completionRate", (i % 100) / 99.0},
                    {"watchDuration", 30 + i % 300},
                    {"lastWatched", "2026-12-01T10:00:00Z"}});
  }
  return list.dump();
}

double bareRead(SoupSession* session, const std::string& url) {
  const auto start = Clock::now();
  SoupMessage* message = soup_message_new("GET", url.c_str());
  soup_message_headers_append(soup_message_get_request_headers(message), "Authorization", "Bearer demo-token-b2b-mgr");
  GBytes* body = soup_session_send_and_read(session, message, nullptr, nullptr);
  gsize size = 0;
  const char* data = body ? static_cast<const char*>(g_bytes_get_data(body, &size)) : "";
  // The volatile store keeps the parsed count in use, so the work is not dropped as dead code.
  // Without a body the range is empty and the parse throws, so a failed read yields no figure.
  volatile std::size_t parsed = nlohmann::json::parse(data, data + size).size();
  (void)parsed;
  if (body) g_bytes_unref(body);
  g_object_unref(message);
  return quorlen::bench::ms(Clock::now() - start);
}

// The entry of a menu button's popover whose accessible name is `name`.
Gtk::Button* employeesBenchMenuEntry(Gtk::MenuButton& menu, const std::string& name) {
  // Walks the popover's widgets with an explicit stack, which visits the last child first. A menu
  // without a popover leaves the stack empty, and the result is then null, as it is when no name
  // matches.
  std::vector<Gtk::Widget*> pending;
  if (Gtk::Popover* popover = menu.get_popover()) pending.push_back(popover);
  while (!pending.empty()) {
    Gtk::Widget* widget = pending.back();
    pending.pop_back();
    auto* button = dynamic_cast<Gtk::Button*>(widget);
    if (button && button->get_accessible()->get_name() == name) return button;
    if (auto* container = dynamic_cast<Gtk::Container*>(widget)) {
      for (Gtk::Widget* child : container->get_children()) pending.push_back(child);
    }
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // gtk_init_check reports a missing display through its return value, where gtk_init would end
  // the program, so the message below can be printed.
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "needs a display (xvfb-run)\n");
    return 1;
  }
  // GTK was started through its C function, so gtkmm's own type wrappers still have to be set up
  // before the first C++ widget is made.
  Gtk::Main::init_gtkmm_internals();
  // An animated transition would spread one change over several frames, and the first frame after
  // it would not show the final state.
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  int status = 0;
  {
    quorlen::bench::ConsoleBenchSession session(quorlen::test::installConsoleSampleData);
    quorlen::test::TestBackend& backend = session.backend();
    const std::shared_ptr<quorlen::app::ManagementProvider>& provider = session.provider();
    if (!session.signIn("carla@acme.demo")) return 1;
    session.setFlags([](quorlen::app::AppConfig::Fields& flags) { flags.enableTrainingProgress = true; });
    // Both bodies are built once, ahead of the timed loops, and the bare reads and the provider
    // are served the same bytes.
    const std::string people = peopleBody();
    const std::string training = trainingBody();
    backend.on("GET", "/auth/company/users", Reply::bytes(200, people, "application/json"));
    backend.on("GET", "/analytics/training", Reply::bytes(200, training, "application/json"));

    SoupSession* bare = soup_session_new();
    std::vector<double> floor, decode;
    for (int run = 0; run < runs; ++run) {
      floor.push_back(bareRead(bare, backend.baseUrl() + "/auth/company/users") +
                      bareRead(bare, backend.baseUrl() + "/analytics/training"));
      const auto start = Clock::now();
      // The fetches run one after the other, as the two bare reads do, so neither side gains from
      // overlapping requests.
      auto employees = provider->fetchEmployees();
      quorlen::bench::pumpUntil([&] { return employees.done(); });
      auto report = provider->fetchReport();
      quorlen::bench::pumpUntil([&] { return report.done(); });
      decode.push_back(quorlen::bench::ms(Clock::now() - start));
    }
    g_object_unref(bare);
    // Guards the decode figure: a load that failed or lost records could look fast, so the state
    // must hold every person and entry before the tab is measured.
    if (provider->employees().size() != kPeople || provider->trainingReport().size() != kEntries) {
      std::fprintf(stderr, "the console state holds %zu people and %zu entries\n", provider->employees().size(),
                   provider->trainingReport().size());
      status = 1;
    }

    std::vector<double> firstFrame, keystroke, chip, order;
    std::size_t mostRealised = 0;
    std::size_t twoScreens = 0;
    for (int run = 0; run < runs && status == 0; ++run) {
      Gtk::Window window;
      window.set_default_size(1100, 720);
      quorlen::ui::StateScope scope;
      scope.registerFactory<quorlen::app::ManagementProvider>([provider] { return provider; });
      scope.attach(window);
      // The empty window is shown and drawn first, so creating and mapping it stays out of the
      // first-frame figure.
      window.show();
      quorlen::bench::waitForFrame(window);

      const auto start = Clock::now();
      auto* tab = Gtk::make_managed<quorlen::app::EmployeesTab>();
      window.add(*tab);
      tab->show();
      quorlen::bench::waitForFrame(window);
      firstFrame.push_back(quorlen::bench::ms(Clock::now() - start));

      // The text change, the refresh and the wait for the frame are timed as one span, so the
      // figure covers the whole way from input to screen.
      auto typed = Clock::now();
      tab->searchField().set_text("9");
      tab->refreshNow();
      quorlen::bench::waitForFrame(window);
      keystroke.push_back(quorlen::bench::ms(Clock::now() - typed));

      // The "9" is still in the search field, so this chip is applied on top of the search and not
      // to the full list.
      auto chosen = Clock::now();
      tab->roleChip(quorlen::app::EmployeeRoleFilter::Managers).clicked();
      tab->refreshNow();
      quorlen::bench::waitForFrame(window);
      chip.push_back(quorlen::bench::ms(Clock::now() - chosen));

      // The order is changed over the whole list, its worst case.
      tab->searchField().set_text("");
      tab->roleChip(quorlen::app::EmployeeRoleFilter::All).clicked();
      tab->refreshNow();
      quorlen::bench::waitForFrame(window);
      // Looked up before the clock starts, so walking the menu is not part of the figure. The text
      // must match the entry's accessible name exactly.
      Gtk::Button* mostActive = employeesBenchMenuEntry(tab->sortMenu(), "Mais Ativos");
      if (!mostActive) {
        std::fprintf(stderr, "the order menu has no \"Mais Ativos\"\n");
        status = 1;
        break;
      }
      auto sorted = Clock::now();
      mostActive->clicked();
      tab->refreshNow();
      quorlen::bench::waitForFrame(window);
      order.push_back(quorlen::bench::ms(Clock::now() - sorted));

      // This part counts widgets and takes no times, so the first run is enough. The list is put
      // back into name order before scrolling.
      if (run == 0) {
        if (Gtk::Button* byName = employeesBenchMenuEntry(tab->sortMenu(), "Nome (A-Z)")) byName->clicked();
        tab->refreshNow();
        quorlen::bench::waitForFrame(window);
        auto adjustment = tab->get_vadjustment();
        const double page = adjustment->get_page_size();
        int rowHeight = 1;
        // The divisor is held at 1 or more, for a missing row or one without a height. With a page
        // of 600 pixels and rows of 60, two screens hold 2 * 600 / 60 + 1 = 21 rows.
        if (auto* row = tab->list().rowAt(0)) rowHeight = std::max(1, row->get_allocated_height());
        twoScreens = static_cast<std::size_t>(2 * page / rowHeight) + 1;
        // Steps of half a page make neighbouring positions overlap, so no stretch of the list is
        // skipped. The adjustment clamps values beyond its last full page, so the final steps stay
        // at the bottom.
        for (double at = 0; at < adjustment->get_upper(); at += page / 2) {
          adjustment->set_value(at);
          quorlen::bench::waitForFrame(window);
          mostRealised = std::max(mostRealised, tab->list().realisedRowCount());
        }
      }
      // At the end of a run scope is destroyed before window, being declared later, so the tab is
      // taken out while the scope still exists.
      window.remove();
    }

    std::string csv =
        "\xEF\xBB\xBF"
        "email;fullName;department;region;role\r\n";
    for (int i = 0; i < 10000; ++i) {
      csv += "user" + std::to_string(i) + "@acme.demo;Pessoa Araújo " + std::to_string(i) + ";Vendas;Sul;user\r\n";
    }
    std::vector<double> csvFloor, csvCheck;
    for (int run = 0; run < runs; ++run) {
      auto start = Clock::now();
      // The text opens with a three-byte UTF-8 byte order mark; pointer and length both move by 3
      // to leave it out.
      volatile bool valid = g_utf8_validate(csv.data() + 3, static_cast<gssize>(csv.size() - 3), nullptr);
      std::vector<std::string_view> lines;
      std::string_view view(csv);
      // The pieces are views into csv, without copies, and keep their '\r'. Text after the last
      // newline would not be added, but this data ends with one, so all 10 001 lines are cut,
      // heading included.
      for (std::size_t from = 0, at; (at = view.find('\n', from)) != std::string_view::npos; from = at + 1) {
        lines.push_back(view.substr(from, at - from));
      }
      (void)valid;
      csvFloor.push_back(quorlen::bench::ms(Clock::now() - start));
      start = Clock::now();
      auto decoded = quorlen::app::EmployeeCsvFile::decode(csv);
      auto parsed = quorlen::app::EmployeeCsvFile::parse(*decoded.text);
      csvCheck.push_back(quorlen::bench::ms(Clock::now() - start));
      // The heading is not counted as a row, so 10 001 lines must give 10 000. Any other count
      // sets status, which suppresses the tables below.
      if (parsed.rowCount != 10000) status = 1;
    }

    if (status == 0) {
      std::printf("Employees tab, %d people and %d training entries, milliseconds, %d runs:\n", kPeople, kEntries,
                  runs);
      quorlen::bench::printRow("bare read and parse of both lists", floor, floor);
      quorlen::bench::printRow("into the console state", decode, floor);
      quorlen::bench::printRow("arrival to the first drawn frame", firstFrame, firstFrame);
      quorlen::bench::printRow("search keystroke laid out and drawn", keystroke, firstFrame);
      quorlen::bench::printRow("role chip laid out and drawn", chip, firstFrame);
      quorlen::bench::printRow("order \"Mais Ativos\" laid out and drawn", order, firstFrame);
      std::printf("  scrolling top to bottom: at most %zu rows realised; two screens hold %zu\n", mostRealised,
                  twoScreens);
      std::printf("10 000-line CSV, milliseconds:\n");
      quorlen::bench::printRow("g_utf8_validate and line split", csvFloor, csvFloor);
      quorlen::bench::printRow("checked and previewed", csvCheck, csvFloor);
    }
  }
  return status;
}
