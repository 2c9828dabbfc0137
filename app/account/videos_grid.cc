/*
 * Lays videos out in a three-column grid, making cells in batches and loading thumbnails only near
 * the visible part. Layout, scrolling and reparenting all go to scheduleUpdate(), which merges
 * them into one idle call of update(). That call starts nearby thumbnails and may add cells, whose
 * layout schedules the next update, until the cells reach past the nearby range or the videos run
 * out. videos_, cells_ and slots_ share one index, and a click opens the feed at that video.
 */
#include "app/account/videos_grid.h"

#include <memory>

#include <atkmm/object.h>
#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/viewport.h>

#include "app/core/controls/app_network_image.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "app/feed/video_feed_screen.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/theme/widget_css.h"

namespace quorlen::app {
namespace {

constexpr int kGridColumns = 3;
// The height derived from it is 120 * 16 / 9 = 213, rounded down by integer division.
constexpr int kCellWidth = 120;
// 9 by 16 portrait.
constexpr int kCellHeight = kCellWidth * 16 / 9;

Gtk::Label& gridMessage(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(text);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->get_style_context()->add_class("muted");
  return *label;
}

}  // namespace

VideosGrid::VideosGrid(AppConfig config, std::vector<VideoModel> videos, bool failed, const AppLocalizations& texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), config_(std::move(config)), videos_(std::move(videos)) {
  get_style_context()->add_class("videos-grid");
  // A failure wins over an empty list. This branch returns before the signals are connected, so a
  // grid that only shows a message never schedules an update.
  if (failed || videos_.empty()) {
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(failed ? "dialog-warning-symbolic" : "video-x-generic-symbolic", Gtk::ICON_SIZE_DIALOG);
    pack_start(*icon, Gtk::PACK_SHRINK);
    const std::string shown = failed ? texts.loadFailedRefresh() : texts.profileNoVideos();
    auto& message = gridMessage(shown);
    message.set_name(failed ? "videos-grid-failure" : "videos-grid-empty");
    pack_start(message, Gtk::PACK_SHRINK);
    show_all();
    return;
  }

  api_ = sl().get<services::ApiService>();
  grid_ = Gtk::make_managed<Gtk::Grid>();
  grid_->set_row_spacing(2);
  grid_->set_column_spacing(2);
  grid_->set_column_homogeneous(true);
  grid_->set_halign(Gtk::ALIGN_CENTER);
  pack_start(*grid_, Gtk::PACK_SHRINK);
  addCells(kCellBatch);
  show_all();
  // The grid has no parent yet while it is being constructed, so the scroller is looked for
  // whenever its place in the widget tree changes.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { findScroller(); });
  signal_size_allocate().connect([this](Gtk::Allocation&) { scheduleUpdate(); });
  // The first update (thumbnails, more cells) comes after the first frame
  // that shows the grid, never inside it: whether it ran before that frame
  // depended on when the display server answered the window's map, and the
  // frame took twice as long when it did.
  signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        if (!drawn_) {
          drawn_ = true;
          // Runs the update that scheduleUpdate() held back before the first draw. Because the
          // slot is a mem_fun on a widget, sigc++ drops it if the grid is destroyed before the
          // idle call.
          if (updatePending_) Glib::signal_idle().connect(sigc::mem_fun(*this, &VideosGrid::update));
        }
        // False lets the normal drawing go on.
        return false;
      },
      false);
}

void VideosGrid::addCells(std::size_t count) {
  // Continues after the last cell made and stops at the end of the list, so a count larger than
  // what remains is fine.
  const std::size_t end = std::min(videos_.size(), cells_.size() + count);
  for (std::size_t i = cells_.size(); i < end; ++i) {
    const VideoModel& video = videos_[i];
    auto* cell = Gtk::make_managed<Gtk::Button>();
    cell->set_relief(Gtk::RELIEF_NONE);
    cell->get_style_context()->add_class("video-cell");
    // The tile is the thumbnail: a button's padding would hold three
    // columns wider than a phone's window.
    ui::addWidgetCss(*cell, "* { padding: 0; }");
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    // Holds the cell's size until the thumbnail is asked for.
    auto* slot = Gtk::make_managed<Gtk::Box>();
    slot->set_size_request(kCellWidth, kCellHeight);
    overlay->add(*slot);
    auto* views = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
    views->set_halign(Gtk::ALIGN_START);
    views->set_valign(Gtk::ALIGN_END);
    views->set_margin_start(4);
    views->set_margin_bottom(4);
    auto* play = Gtk::make_managed<Gtk::Image>();
    play->set_from_icon_name("media-playback-start-symbolic", Gtk::ICON_SIZE_MENU);
    views->pack_start(*play, Gtk::PACK_SHRINK);
    auto* count = Gtk::make_managed<Gtk::Label>();
    count->set_text(std::to_string(video.views()));
    views->pack_start(*count, Gtk::PACK_SHRINK);
    overlay->add_overlay(*views);
    cell->add(*overlay);
    // Server text, spoken as it is.
    cell->get_accessible()->set_name(video.title().empty()
                                         ? std::to_string(video.views())
                                         : video.title() + " (" + std::to_string(video.views()) + ")");
    // The ID is copied into the handler, which runs long after this loop's references are gone.
    cell->signal_clicked().connect([this, id = video.id()] { open(id); });
    // Fills row by row: index 7 lands in column 1, row 2.
    grid_->attach(*cell, static_cast<int>(i % kGridColumns), static_cast<int>(i / kGridColumns));
    cell->show_all();
    // Both vectors must grow together, in video order, because update() and startThumbnail() use
    // one index for all three lists.
    cells_.push_back(cell);
    slots_.push_back(slot);
  }
}

void VideosGrid::startThumbnail(std::size_t index) {
  Gtk::Box* slot = slots_[index];
  if (!slot) return;
  // A null slot marks the thumbnail as started, so repeated updates don't load it twice. The box
  // itself stays in the cell and holds the image.
  slots_[index] = nullptr;
  ++started_;
  const VideoModel& video = videos_[index];
  auto* image = Gtk::make_managed<AppNetworkImage>(api_->getThumbnailUrl(video.url(), video.thumbnailUrl()), kCellWidth,
                                                   kCellHeight, "media-playback-start-symbolic");
  slot->pack_start(*image, Gtk::PACK_SHRINK);
  image->Gtk::Widget::show();
}

// Finds the nearest scrolled window above the grid and listens to its vertical adjustment, for
// both scrolling and changes of page size or range.
void VideosGrid::findScroller() {
  Gtk::ScrolledWindow* found = nullptr;
  for (Gtk::Widget* up = get_parent(); up && !found; up = up->get_parent())
    found = dynamic_cast<Gtk::ScrolledWindow*>(up);
  if (found == scroller_) return;
  // The old scroller can outlive the move, and its scrolling must no longer trigger updates here.
  for (auto& connection : scrollerSignals_) connection.disconnect();
  scrollerSignals_.clear();
  scroller_ = found;
  if (scroller_) {
    auto adjustment = scroller_->get_vadjustment();
    scrollerSignals_.push_back(
        adjustment->signal_value_changed().connect(sigc::mem_fun(*this, &VideosGrid::scheduleUpdate)));
    scrollerSignals_.push_back(adjustment->signal_changed().connect(sigc::mem_fun(*this, &VideosGrid::scheduleUpdate)));
  }
  scheduleUpdate();
}

void VideosGrid::scheduleUpdate() {
  if (!grid_ || updatePending_) return;
  updatePending_ = true;
  // The flag stays set with nothing queued; the first draw sees it and queues the update.
  if (!drawn_) return;
  // Not from inside a size allocation: cells added there would be laid out
  // only on the next frame.
  Glib::signal_idle().connect(sigc::mem_fun(*this, &VideosGrid::update));
}

// Returns false on each path so that the idle source runs once; scheduleUpdate() queues the next
// one.
bool VideosGrid::update() {
  updatePending_ = false;
  if (!get_parent()) return false;
  // With nothing to scroll there is no visible range to go by, so all cells and thumbnails are
  // made at once.
  if (!scroller_) {
    addCells(videos_.size());
    for (std::size_t i = 0; i < cells_.size(); ++i) startThumbnail(i);
    return false;
  }
  Gtk::Widget* content = scroller_->get_child();
  // A scrolled window wraps a child that can't scroll itself in a viewport. Positions are measured
  // against the child inside, where they don't move with scrolling and can be compared with the
  // adjustment's value.
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(content)) content = viewport->get_child();
  if (!content || !get_mapped() || cells_.empty()) return false;
  auto adjustment = scroller_->get_vadjustment();
  const double page = adjustment->get_page_size();
  // The page size is still zero before the scroller is laid out; a later change of the adjustment
  // schedules another try.
  if (page <= 0) return false;
  // Within a page above or below what shows.
  const double nearTop = adjustment->get_value() - page;
  // Two pages, because the value is the top of what shows: at 1000 with a page of 600 the range is
  // 400 to 2200.
  const double nearBottom = adjustment->get_value() + 2 * page;
  int x = 0;
  int lastTop = 0;
  if (!cells_.back()->translate_coordinates(*content, 0, 0, x, lastTop)) return false;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    // Already started, so its position needn't be computed.
    if (!slots_[i]) continue;
    int top = 0;
    if (!cells_[i]->translate_coordinates(*content, 0, 0, x, top)) continue;
    const int bottom = top + cells_[i]->get_allocated_height();
    if (bottom >= nearTop && top <= nearBottom) startThumbnail(i);
  }
  // More cells as the last one made comes near; the new ones are checked
  // once laid out.
  if (cells_.size() < videos_.size() && lastTop <= nearBottom) addCells(kCellBatch);
  return false;
}

void VideosGrid::open(const std::string& videoId) {
  auto* navigator = ui::Navigator::of(*this);
  if (!navigator) return;
  VideoFeedScreen::Params params;
  params.config = config_;
  params.targetVideoId = videoId;
  // Hands over the whole list, including videos that have no cell yet, so the feed isn't limited
  // to what the grid has built.
  params.initialVideos = videos_;
  ui::RouteSettings settings;
  settings.name = "VideoFeedScreen";
  navigator->push(std::make_unique<VideoFeedScreen>(std::move(params), VideoFeedScreen::Environment{}),
                  std::move(settings));
}

}  // namespace quorlen::app
