/*
 * Runs one inline video preview. start() empties the slot, builds the surface, obtains a player
 * and leaves the opening to a coroutine in opening_, so the caller does not wait for the media.
 * cleanup() takes this apart in reverse and also serves the destructor.
 */
#include "app/console_content/tip_preview_slot.h"

#include <atkmm/object.h>

#include "app/core/controls/player_control_names.h"
#include "platform/log/log.h"
#include "platform/ui/theme/widget_css.h"

namespace quorlen::app {
namespace {

// Holds its own reference to the player, which keeps it alive across both awaits even if the slot
// lets go of it.
async::Task<void> openTipPreview(std::shared_ptr<media::MediaPlayer> player, std::string url) {
  try {
    // The mode is set before opening, since open() also begins playback.
    async::Task<void> once = player->setPlaylistMode(media::MediaPlayer::PlaylistMode::None);
    co_await once;
    async::Task<void> opening = player->open(std::move(url), true);
    co_await opening;
  } catch (const std::exception& e) {
    log::error(std::string("Error starting preview: ") + e.what());
  }
}

}  // namespace

TipPreviewSlot::TipPreviewSlot(std::shared_ptr<media::MediaPlayerFactory> factory) : factory_(std::move(factory)) {}

TipPreviewSlot::~TipPreviewSlot() { cleanup(); }

void TipPreviewSlot::start(std::string tipId, std::string url) {
  // Both arguments are taken by value, so clearing tipId_ here cannot empty an id that came from
  // tipId().
  cleanup();
  tipId_ = std::move(tipId);
  surface_ = std::make_unique<media::VideoSurface>();
  PlayerControlNames::follow(*surface_);
  surface_->set_size_request(-1, 200);
  surface_->set_name("tip_preview_surface");
  surface_->get_accessible()->set_name("Preview");
  ui::addWidgetCss(*surface_, "box { background-color: black; border-radius: 12px; }");
  try {
    if (!factory_) throw std::runtime_error("no media player available");
    player_ = factory_->create(media::MediaPlayerFactory::Kind::Video);
    if (!player_) throw std::runtime_error("no media player available");
  } catch (const std::exception& e) {
    log::error(std::string("Error starting preview: ") + e.what());
    player_.reset();
    // The box stays, empty, until the preview is closed.
    return;
  }
  surface_->setPlayer(player_);
  opening_.spawn(openTipPreview(player_, std::move(url)));
}

void TipPreviewSlot::cleanup() {
  // Cancelled first, so that no pending opening goes on with a player about to be disposed.
  opening_.cancelAll();
  // Moved to a local so that the slot is already empty if dispose() throws.
  std::shared_ptr<media::MediaPlayer> player = std::move(player_);
  player_.reset();
  if (surface_) {
    surface_->setPlayer(nullptr);
    if (Gtk::Container* parent = surface_->get_parent()) parent->remove(*surface_);
  }
  surface_.reset();
  tipId_.clear();
  if (!player) return;
  try {
    // Disposing stops playback at once; the engine winds down off the loop.
    player->dispose();
  } catch (const std::exception& e) {
    log::error(std::string("Error disposing preview player: ") + e.what());
  }
}

}  // namespace quorlen::app
