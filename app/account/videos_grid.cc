#include "app/account/videos_grid.h"

#include <memory>

#include <atkmm/object.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include "app/core/controls/app_network_image.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "app/feed/video_feed_screen.h"
#include "platform/ui/navigation/navigator.h"

namespace quorlen::app {
namespace {

constexpr int kGridColumns = 3;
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

  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_row_spacing(2);
  grid->set_column_spacing(2);
  grid->set_column_homogeneous(true);
  grid->set_halign(Gtk::ALIGN_CENTER);
  std::shared_ptr<services::ApiService> api = sl().get<services::ApiService>();
  for (size_t i = 0; i < videos_.size(); ++i) {
    const VideoModel& video = videos_[i];
    auto* cell = Gtk::make_managed<Gtk::Button>();
    cell->set_relief(Gtk::RELIEF_NONE);
    cell->get_style_context()->add_class("video-cell");
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->add(*Gtk::make_managed<AppNetworkImage>(api->getThumbnailUrl(video.url(), video.thumbnailUrl()),
                                                     kCellWidth, kCellHeight, "media-playback-start-symbolic"));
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
    cell->signal_clicked().connect([this, id = video.id()] { open(id); });
    grid->attach(*cell, static_cast<int>(i % kGridColumns), static_cast<int>(i / kGridColumns));
    cells_.push_back(cell);
  }
  pack_start(*grid, Gtk::PACK_SHRINK);
  show_all();
}

void VideosGrid::open(const std::string& videoId) {
  auto* navigator = ui::Navigator::of(*this);
  if (!navigator) return;
  VideoFeedScreen::Params params;
  params.config = config_;
  params.targetVideoId = videoId;
  params.initialVideos = videos_;
  ui::RouteSettings settings;
  settings.name = "VideoFeedScreen";
  navigator->push(std::make_unique<VideoFeedScreen>(std::move(params), VideoFeedScreen::Environment{}),
                  std::move(settings));
}

}  // namespace quorlen::app
