// First layout and paint of the learner's badges (40 tiles, laid out as the
// badge grid lays them out) over a shelf of 300 cards, against a plain grid
// of as many empty boxes of the same sizes, in the same run; then each part
// alone against its own plain grid. The badges are built from models here:
// the grid itself shows what the badge state holds. Needs a display:
//   xvfb-run -a build-rel/bin/bench_profile_layout
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "app/account/badge_tile.h"
#include "app/account/badges_grid_view.h"
#include "app/core/controls/glass_horizontal_scroll.h"
#include "bench/media/bench_runs.h"

namespace quorlen::bench {
namespace {

constexpr int kBadges = 40;
constexpr int kCards = 300;
constexpr int kRuns = 7;
constexpr int kWidth = 1200;

app::BadgeModel badge(int i) {
  app::BadgeModel::Fields fields;
  static const char* kIcons[] = {"first_step",    "active_learner", "marathoner", "fast_mind", "quiz_master",
                                 "perfect_score", "trailblazer",    "specialist", "other"};
  fields.id = "b" + std::to_string(i);
  fields.name = "Medalha número " + std::to_string(i);
  fields.icon = kIcons[i % 9];
  fields.isUnlocked = i % 3 == 0;
  return app::BadgeModel(fields);
}

std::unique_ptr<Gtk::Widget> profileBody(int badges = kBadges, int cards = kCards) {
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
  Gtk::Border padding;
  padding.set_left(12);
  padding.set_right(12);
  padding.set_top(12);
  padding.set_bottom(12);
  auto* shelf = Gtk::make_managed<app::GlassHorizontalScroll>(
      cards,
      [](int i) -> std::unique_ptr<Gtk::Widget> {
        auto card = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
        card->set_size_request(110, -1);
        auto* medal = Gtk::make_managed<Gtk::Button>();
        medal->set_image_from_icon_name("emblem-favorite-symbolic", Gtk::ICON_SIZE_DND);
        card->pack_start(*medal, Gtk::PACK_SHRINK);
        auto* name = Gtk::make_managed<Gtk::Label>("PoA: Treinamento " + std::to_string(i));
        name->set_line_wrap(true);
        name->set_lines(2);
        name->set_ellipsize(Pango::ELLIPSIZE_END);
        name->set_max_width_chars(12);
        card->pack_start(*name, Gtk::PACK_SHRINK);
        return card;
      },
      180, padding);
  body->pack_start(*shelf, Gtk::PACK_SHRINK);
  return body;
}

std::unique_ptr<Gtk::Widget> plainGrid(int count = kBadges + kCards) {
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
  Gtk::Window window;
  window.set_default_size(kWidth, 800);
  Gtk::ScrolledWindow scroller;
  scroller.add(*Gtk::manage(content.release()));
  window.add(scroller);
  bool painted = false;
  const auto start = Clock::now();
  window.show_all();
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
  const gulong id = g_signal_connect(
      clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) { *static_cast<bool*>(p) = true; }), &painted);
  pumpUntil([&] { return painted; });
  const double took = ms(Clock::now() - start);
  g_signal_handler_disconnect(clock, id);
  return took;
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) {
  using namespace quorlen::bench;
  gtk_init(&argc, &argv);
  Gtk::Main::init_gtkmm_internals();
  // Entrances would only delay the frames measured here.
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  firstFrame(plainGrid());  // warm-up: theme, fonts, icons
  firstFrame(profileBody());
  std::vector<double> plain, profile, plainBadges, badges, plainCards, cards;
  for (int run = 0; run < kRuns; ++run) {
    plain.push_back(firstFrame(plainGrid()));
    profile.push_back(firstFrame(profileBody()));
    plainBadges.push_back(firstFrame(plainGrid(kBadges)));
    badges.push_back(firstFrame(profileBody(kBadges, 0)));
    plainCards.push_back(firstFrame(plainGrid(kCards)));
    cards.push_back(firstFrame(profileBody(0, kCards)));
  }
  std::printf("First layout and paint, %d runs (ms):\n", kRuns);
  printRow("plain grid of 340 empty boxes", plain, plain);
  printRow("40 badge tiles + shelf of 300 cards", profile, plain);
  printRow("plain grid of 40 empty boxes", plainBadges, plainBadges);
  printRow("40 badge tiles (empty shelf)", badges, plainBadges);
  printRow("plain grid of 300 empty boxes", plainCards, plainCards);
  printRow("shelf of 300 cards (no badges)", cards, plainCards);
  return 0;
}
