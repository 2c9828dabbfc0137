// First layout and paint of the profile body: the learner's badges (40
// tiles, laid out as the badge grid lays them out) over the grid of 300
// published videos, against a plain grid of as many empty boxes of the same
// sizes, in the same run; then each part alone against its own plain grid.
// The badges are built from models here: the grid itself shows what the badge
// state holds. Thumbnails come from a local test backend, emptied from the
// picture cache before each run. Needs a display:
//   xvfb-run -a build-rel/bin/bench_profile_layout
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "app/account/badge_tile.h"
#include "app/account/badges_grid_view.h"
#include "app/account/videos_grid.h"
#include "app/core/controls/app_network_image.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/locale.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "bench/media/bench_runs.h"
#include "tests/backend/test_backend.h"

namespace quorlen::bench {
namespace {

// The row labels in main spell out 40, 300 and their sum 340, so they change together with these
// counts.
constexpr int kBadges = 40;
constexpr int kVideos = 300;
constexpr int kRuns = 7;
// Sets the window width, and the badge column count is worked out from it, so the two agree.
constexpr int kWidth = 1200;

// Gives the same badge for the same index, so all runs lay out equal tiles. Icons repeat every 9
// and unlocking every 3, so the unlocked badges are those with icons 0, 3 and 6 of the list: 14 of
// the 40.
app::BadgeModel badge(int i) {
  app::BadgeModel::Fields fields;
  static const char* kIcons[] = {"first_step",    "active_learner", "marathoner", "fast_mind", "quiz_master",
                                 "perfect_score", "trailblazer",    "specialist", "other"};
  fields.id = std::string("b").append(std::to_string(i));
  fields.name = "Medalha número " + std::to_string(i);
  fields.icon = kIcons[i % 9];
  fields.isUnlocked = i % 3 == 0;
  return app::BadgeModel(fields);
}

// The thumbnail paths must fall under the /thumbs/:name route that main sets up: video 7 asks for
// /thumbs/v7.png at the address given in `thumbnails`.
std::vector<app::VideoModel> videoList(int count, const std::string& thumbnails) {
  std::vector<app::VideoModel> videos;
  for (int i = 0; i < count; ++i) {
    const std::string id = std::string("v").append(std::to_string(i));
    videos.push_back(app::VideoModel::fromJson({{"id", id},
                                                {"title", "Treinamento " + std::to_string(i)},
                                                {"url", "https://media.example.test/" + id + ".mp4"},
                                                {"thumbnailUrl", thumbnails + "/thumbs/" + id + ".png"},
                                                {"views", i * 7}}));
  }
  return videos;
}

struct Profile {
  const app::AppLocalizations& texts;
  std::vector<app::VideoModel> videos;
};

// The counts let main measure one part alone: 0 leaves that grid without entries but still in the
// box. `videos` must not exceed the size of `profile.videos`, since that many are copied from its
// start.
std::unique_ptr<Gtk::Widget> profileBody(const Profile& profile, int badges = kBadges, int videos = kVideos) {
  auto body = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  const int columns = app::BadgesGridView::columnsForWidth(kWidth);
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_column_homogeneous(true);
  grid->set_column_spacing(12);
  grid->set_row_spacing(12);
  for (int i = 0; i < badges; ++i) {
    const app::BadgeModel b = badge(i);
    auto* tile = Gtk::make_managed<app::BadgeTile>(b, app::BadgesGridView::iconName(b.icon()),
                                                   app::BadgesGridView::colour(b.icon()));
    tile->set_hexpand(true);
    grid->attach(*tile, i % columns, i / columns);
  }
  body->pack_start(*grid, Gtk::PACK_SHRINK);
  std::vector<app::VideoModel> shown(profile.videos.begin(), profile.videos.begin() + videos);
  body->pack_start(
      *Gtk::make_managed<app::VideosGrid>(app::AppConfig::defaultConfig(), std::move(shown), false, profile.texts),
      Gtk::PACK_SHRINK);
  return body;
}

// Baseline with a chosen number of cells, eight to a row: of 340 boxes, the last has index 339 and
// lands in column 3 of row 42.
std::unique_ptr<Gtk::Widget> plainGrid(int count = kBadges + kVideos) {
  auto grid = std::make_unique<Gtk::Grid>();
  grid->set_column_homogeneous(true);
  for (int i = 0; i < count; ++i) {
    auto* box = Gtk::make_managed<Gtk::Box>();
    box->set_size_request(110, 140);
    grid->attach(*box, i % 8, i / 8);
  }
  return grid;
}

// Milliseconds from showing a window with `content` to its first painted frame.
double firstFrame(std::unique_ptr<Gtk::Widget> content) {
  app::AppNetworkImage::clearCache();
  Gtk::Window window;
  window.set_default_size(kWidth, 800);
  Gtk::ScrolledWindow scroller;
  // manage makes the scroller the owner, so the content is destroyed with it when this function
  // returns.
  scroller.add(*Gtk::manage(content.release()));
  window.add(scroller);
  bool painted = false;
  // The content is built and the picture cache emptied by now, so neither is timed. The clock
  // starts before show_all because that call already realizes the widgets and begins layout.
  const auto start = Clock::now();
  window.show_all();
  // The window has a frame clock only once realized, so this must follow show_all. Painting waits
  // for the main loop, which pumpUntil runs, so the handler is connected in time.
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
  const gulong id = g_signal_connect(
      clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) { *static_cast<bool*>(p) = true; }), &painted);
  pumpUntil([&] { return painted; });
  const double took = ms(Clock::now() - start);
  // The handler holds a pointer to the local `painted`, so it must be gone before this returns.
  g_signal_handler_disconnect(clock, id);
  return took;
}

}  // namespace
}  // namespace quorlen::bench

std::string png(int width, int height) {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, width, height);
  pixbuf->fill(0x3366ccff);
  gchar* buffer = nullptr;
  gsize size = 0;
  pixbuf->save_to_buffer(buffer, size, "png");
  // PNG data contains zero bytes, so the length is passed along; the string copies the buffer,
  // which can then be freed.
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

int main(int argc, char** argv) {
  using namespace quorlen::bench;
  using namespace quorlen;
  // gtk_init needs a display and comes before the settings and widgets used below;
  // init_gtkmm_internals then registers the C++ wrappers, as no Gtk::Main object is created to do
  // it.
  gtk_init(&argc, &argv);
  Gtk::Main::init_gtkmm_internals();
  // Entrances would only delay the frames measured here.
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  test::TestBackend backend;
  backend.on("GET", "/thumbs/:name", test::Reply::bytes(200, png(360, 640), "image/png"));
  app::sl().registerInstance<services::ApiService>(std::make_shared<services::ApiService>());
  const Profile profile{app::lookupAppLocalizations(app::Locale("pt", "BR")), videoList(kVideos, backend.baseUrl())};
  firstFrame(plainGrid());  // warm-up: theme, fonts, icons
  firstFrame(profileBody(profile));
  std::vector<double> plain, whole, plainBadges, badges, plainVideos, videos;
  for (int run = 0; run < kRuns; ++run) {
    // Each round measures all six contents in turn, so a slow spell of the machine tends to fall
    // on real and plain grids alike.
    plain.push_back(firstFrame(plainGrid()));
    whole.push_back(firstFrame(profileBody(profile)));
    plainBadges.push_back(firstFrame(plainGrid(kBadges)));
    badges.push_back(firstFrame(profileBody(profile, kBadges, 0)));
    plainVideos.push_back(firstFrame(plainGrid(kVideos)));
    videos.push_back(firstFrame(profileBody(profile, 0, kVideos)));
  }
  std::printf("First layout and paint, %d runs (ms):\n", kRuns);
  // Each real row is set against the plain grid with as many cells; the plain rows are their own
  // baseline.
  printRow("plain grid of 340 empty boxes", plain, plain);
  printRow("40 badge tiles + grid of 300 videos", whole, plain);
  printRow("plain grid of 40 empty boxes", plainBadges, plainBadges);
  printRow("40 badge tiles (no videos)", badges, plainBadges);
  printRow("plain grid of 300 empty boxes", plainVideos, plainVideos);
  printRow("grid of 300 videos (no badges)", videos, plainVideos);
  app::sl().reset();
  return 0;
}
