// The console's track editor and progress report against bare floors, in the
// same run:
// - opening the editor with 10 000 employees and 5 000 videos (working state,
//   the editor sheet with its employee list and the add-videos sheet on top,
//   to the first drawn frame) against bare Gtk::TreeViews filled with the
//   same names, drawn once;
// - a progress report of 10 000 rows, from the press to its first drawn frame
//   (the request to the local test backend, decoding, the rows in view)
//   against a bare libsoup GET of the same reply and nlohmann parsing it.
#include <gtkmm/liststore.h>
#include <gtkmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include "app/console_content/track_add_videos_sheet.h"
#include "app/console_content/track_editor_sheet.h"
#include "app/console_content/track_editor_state.h"
#include "app/console_content/tracks_tab.h"
#include "app/core/dot_env.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/locale.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/models/track_model.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/learning/track_provider.h"
#include "app/learning/track_service.h"
#include "bench/media/bench_runs.h"
#include "bench/scratch_directory.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/widgets/virtual_list.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_tracks.h"
#include "tests/backend/test_backend.h"

namespace {

using nlohmann::json;
using quorlen::bench::Clock;

// The counts also serve as checks: bareReport rejects a reply without exactly kReportRows rows,
// and a report frame counts only once the list holds that many.
constexpr int kEmployees = 10000;
constexpr int kVideos = 5000;
constexpr int kReportRows = 10000;

std::vector<json> employeeRecords() {
  std::vector<json> list;
  for (int i = 0; i < kEmployees; ++i) {
    list.push_back({{"_id", "emp-" + std::to_string(i)},
                    {"fullName", "Colaborador Número " + std::to_string(i)},
                    {"username", "colab" + std::to_string(i)},
                    {"department", i % 2 ? "Vendas" : "Operações"}});
  }
  return list;
}

// Each record sits behind its own shared pointer because TrackEditorState::open is given the
// videos in that form; the bare views follow the same pointers to read titulo.
std::vector<std::shared_ptr<json>> videoRecords() {
  std::vector<std::shared_ptr<json>> list;
  for (int i = 0; i < kVideos; ++i) {
    list.push_back(std::make_shared<json>(json{{"_id", "mongo-" + std::to_string(i)},
                                               {"public_id", "video-" + std::to_string(i)},
                                               {"titulo", "Aula " + std::to_string(i) + ": segurança e vendas"}}));
  }
  return list;
}

// Called once, so building the reply stays outside the timed spans. i % 101 runs from 0 to 100,
// which gives rates from 0.0 to 1.0 with both ends included: row 250 gets 48 / 100.0 = 0.48, and
// as 250 % 7 is 5 it is not completed.
std::string reportBytes() {
  json rows = json::array();
  for (int i = 0; i < kReportRows; ++i) {
    rows.push_back({{"_id", "progress-" + std::to_string(i)},
                    {"userId",
                     {{"_id", "emp-" + std::to_string(i)},
                      {"fullName", "Colaborador Número " + std::to_string(i)},
                      {"department", "Vendas"},
                      {"region", "Sul"}}},
                    {"trackId", "track-vendas"},
                    {"completedVideos", json::array({"demo-acme-2"})},
                    {"progressRate", (i % 101) / 100.0},
                    {"isFullyCompleted", i % 7 == 0}});
  }
  return rows.dump();
}

// Shows `window` and runs the loop until its first frame is drawn after
// `ready` holds; false at the deadline.
bool drawOnce(
    Gtk::Window& window, const std::function<bool()>& ready = [] { return true; }) {
  bool drawn = false;
  // The last argument, true, runs this slot after the window's own draw handler, so the children
  // are already painted when the frame is counted. Returning false leaves the signal unhandled.
  sigc::connection draw = window.signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        // Latches the result: a frame drawn before ready() holds does not count, and once one has
        // counted, ready() is not called again.
        drawn = drawn || ready();
        return false;
      },
      true);
  window.show_all();
  window.queue_draw();
  const bool met = quorlen::bench::pumpUntil([&] { return drawn; });
  // The slot refers to locals of this call while the window lives on, so it must be gone before
  // returning, on the deadline path too.
  draw.disconnect();
  return met;
}

// Searches depth first, testing the root before its children, and returns the first match in child
// order, or null. The pointer is borrowed from the widget tree and must not be deleted by the
// caller.
template <typename T>
T* findBelow(Gtk::Widget& root) {
  if (auto* found = dynamic_cast<T*>(&root)) return found;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (T* found = findBelow<T>(*child)) return found;
    }
  }
  return nullptr;
}

// add() fixes the model's column order, so ticked is column 0 and name column 1. The bare views
// fill and display name alone.
struct NameColumns : Gtk::TreeModelColumnRecord {
  NameColumns() {
    add(ticked);
    add(name);
  }
  Gtk::TreeModelColumn<bool> ticked;
  Gtk::TreeModelColumn<Glib::ustring> name;
};

// The floor: the same names in two plain tree views, one frame.
double bareTreeViews(const std::vector<json>& employees, const std::vector<std::shared_ptr<json>>& videos) {
  // The clock starts before the widgets and name lists are made, so the floor also pays for
  // copying the names and filling the stores.
  const auto start = Clock::now();
  Gtk::Window window;
  window.set_default_size(1000, 720);
  Gtk::Box box(Gtk::ORIENTATION_HORIZONTAL);
  NameColumns columns;
  Gtk::ScrolledWindow left, right;
  Gtk::TreeView people, clips;
  auto fill = [&](Gtk::TreeView& view, Gtk::ScrolledWindow& scroller, const std::vector<std::string>& names) {
    auto store = Gtk::ListStore::create(columns);
    for (const std::string& name : names) {
      Gtk::TreeRow row = *store->append();
      row[columns.name] = name;
    }
    // The model is attached once it is full, so the view does not have to handle thousands of
    // separate row insertions. The view keeps its own reference, so the store outlives this local.
    view.set_model(store);
    view.append_column("", columns.name);
    scroller.add(view);
    box.pack_start(scroller, Gtk::PACK_EXPAND_WIDGET);
  };
  std::vector<std::string> names;
  for (const json& e : employees) names.push_back(e["fullName"].get<std::string>());
  fill(people, left, names);
  names.clear();
  for (const auto& v : videos) names.push_back((*v)["titulo"].get<std::string>());
  fill(clips, right, names);
  window.add(box);
  // A negative time marks a failed run; main tests for it and then prints no table.
  if (!drawOnce(window)) return -1;
  return quorlen::bench::ms(Clock::now() - start);
}

double openEditor(const quorlen::app::AppLocalizations& texts, const std::vector<json>& employees,
                  const std::vector<std::shared_ptr<json>>& videos) {
  const auto start = Clock::now();
  // Opening the working state is part of the figure. Both sheets share this one object, so the
  // employees and videos are loaded once for the two of them.
  auto state = std::make_shared<quorlen::app::TrackEditorState>(
      quorlen::app::TrackEditorState::open(std::nullopt, employees, videos));
  Gtk::Window window;
  window.set_default_size(1000, 720);
  Gtk::Box box(Gtk::ORIENTATION_HORIZONTAL);
  quorlen::app::TrackEditorSheet editor(
      texts, state, quorlen::ui::DialogHandle<bool>(std::make_shared<quorlen::ui::ResultSlot>()), nullptr);
  quorlen::app::TrackAddVideosSheet adding(
      texts, state, [] {}, quorlen::ui::DialogHandle<bool>(std::make_shared<quorlen::ui::ResultSlot>()));
  box.pack_start(editor, Gtk::PACK_EXPAND_WIDGET);
  box.pack_start(adding, Gtk::PACK_EXPAND_WIDGET);
  window.add(box);
  if (!drawOnce(window)) return -1;
  // A drawn frame alone does not prove that the data got in, so a state holding a different number
  // of employees or available videos than was passed fails the run.
  if (state->employees().size() != employees.size() || state->available().size() != videos.size()) return -1;
  return quorlen::bench::ms(Clock::now() - start);
}

double bareReport(SoupSession* session, const std::string& url) {
  const auto start = Clock::now();
  SoupMessage* message = soup_message_new("GET", url.c_str());
  soup_message_headers_append(soup_message_get_request_headers(message), "Authorization", "Bearer demo-token-b2b-mgr");
  GBytes* body = soup_session_send_and_read(session, message, nullptr, nullptr);
  std::size_t rows = 0;
  // body is null when the request fails; rows then stays 0 and the count check below turns the run
  // into -1.
  if (body) {
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(body, &size));
    // GBytes does not promise a terminating null, so parse gets an explicit end pointer. size()
    // counts the elements of the outer array, so a short error reply fails the count as well.
    rows = json::parse(data, data + size).size();
    g_bytes_unref(body);
  }
  g_object_unref(message);
  if (rows != static_cast<std::size_t>(kReportRows)) return -1;
  return quorlen::bench::ms(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  // Without an argument there are 7 runs; atoi turns text that is no number into 0, which max
  // raises to 1, so at least one run takes place.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  auto kit = Gtk::Main(argc, argv);
  const quorlen::app::AppLocalizations& texts = quorlen::app::lookupAppLocalizations(quorlen::app::Locale("pt"));
  const std::vector<json> employees = employeeRecords();
  const std::vector<std::shared_ptr<json>> videos = videoRecords();
  int status = 0;

  std::vector<double> bareViews, editor;
  // The two sides take turns within a run, so a passing slowdown of the machine is likelier to
  // touch both lists than one.
  for (int run = 0; run < runs && status == 0; ++run) {
    bareViews.push_back(bareTreeViews(employees, videos));
    editor.push_back(openEditor(texts, employees, videos));
    if (bareViews.back() < 0 || editor.back() < 0) status = 1;
  }
  if (status != 0) {
    std::fprintf(stderr, "the editor or the bare views did not draw\n");
    return status;
  }
  std::printf("Track editor, %d employees and %d videos, to the first frame, milliseconds, %d runs:\n", kEmployees,
              kVideos, runs);
  quorlen::bench::printRow("bare tree views, same names", bareViews, bareViews);
  quorlen::bench::printRow("editor + add-videos sheet", editor, bareViews);

  // Declared outside the block below, so the directory outlasts the preferences store that is
  // opened in it.
  const quorlen::bench::ScratchDirectory scratch;
  const std::string& directory = scratch.path();
  {
    quorlen::test::TestBackend backend;
    quorlen::test::installSampleData(backend);
    quorlen::test::installTrackSampleData(backend);
    backend.on("GET", "/api/b2b/tracks/:id/progress",
               quorlen::test::Reply::bytes(200, reportBytes(), "application/json"));
    quorlen::app::DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
    quorlen::services::ApiService api;
    auto preferences = quorlen::storage::PreferencesStore::open(std::string(directory) + "/preferences.json");
    quorlen::storage::MemorySecureStore secure;
    quorlen::services::AuthService auth(api, *preferences, secure);
    // auth is built from api, so the link back can be made only after both exist.
    api.setSession(&auth);
    quorlen::services::TrackService service(auth, api);
    auto provider = std::make_shared<quorlen::app::TrackProvider>(service);

    auto login = auth.login("carla@acme.demo", "demo1234");
    // A truthy result counts as a failed login, so success needs a finished task and an empty
    // result.
    if (!quorlen::bench::pumpUntil([&] { return login.done(); }) || login.result()) {
      std::fprintf(stderr, "could not sign in against the test backend\n");
      status = 1;
    }
    auto listing = provider->fetchAdminTracks();
    if (status == 0 &&
        (!quorlen::bench::pumpUntil([&] { return listing.done(); }) || provider->adminTracks().empty())) {
      std::fprintf(stderr, "the track list did not load\n");
      status = 1;
    }

    SoupSession* bare = soup_session_new();
    const std::string url = backend.baseUrl() + "/api/b2b/tracks/track-vendas/progress";
    std::vector<double> floor, report;
    for (int run = 0; run < runs && status == 0; ++run) {
      floor.push_back(bareReport(bare, url));

      Gtk::Window window;
      window.set_default_size(1000, 720);
      quorlen::app::LocalizationScope localization(window);
      quorlen::ui::StateScope scope;
      scope.registerFactory<quorlen::app::TrackProvider>([provider] { return provider; });
      scope.attach(window);
      // Matches the exact list path, so progress requests in the same log are left out. Each
      // comparison adds 1 for a match and 0 otherwise.
      auto trackReads = [&] {
        std::size_t count = 0;
        for (const auto& r : backend.requests()) count += r.method == "GET" && r.path == "/api/b2b/tracks";
        return count;
      };
      const std::size_t readsBefore = trackReads();
      quorlen::app::TracksTab tab;
      window.add(tab);
      // The tab reloads the list when it first shows; the report starts after that.
      window.show_all();
      // Both halves are needed: isLoading() can be false before the reload has begun, and the
      // request count can rise while the reply is still to be decoded.
      if (!quorlen::bench::pumpUntil([&] { return trackReads() > readsBefore && !provider->isLoading(); }) ||
          !drawOnce(window)) {
        status = 1;
      }
      const quorlen::app::TrackModel track = provider->adminTracks().front();

      const auto start = Clock::now();
      tab.openReport(track);
      // drawOnce asks this after a draw until it holds. The row count alone could pass before a
      // row widget exists, so a realised row is required too; the list is looked up afresh each
      // time because it may not be there yet.
      auto shown = [&] {
        auto* list = findBelow<quorlen::ui::VirtualList>(tab);
        return list && list->rowCount() == static_cast<std::size_t>(kReportRows) && list->realisedRowCount() > 0;
      };
      if (!drawOnce(window, shown)) status = 1;
      report.push_back(quorlen::bench::ms(Clock::now() - start));
      if (floor.back() < 0) status = 1;
    }
    g_object_unref(bare);
    if (status == 0) {
      std::printf("Progress report, %d rows, request to first frame, milliseconds, %d runs:\n", kReportRows, runs);
      quorlen::bench::printRow("bare GET + nlohmann parse", floor, floor);
      quorlen::bench::printRow("report: fetch, decode, first frame", report, floor);
    } else {
      std::fprintf(stderr, "the progress report did not draw\n");
    }
    // The settings instance outlives this block, so the address of the backend about to be
    // destroyed is cleared from it.
    quorlen::app::DotEnv::instance().reset({});
  }
  return status;
}
