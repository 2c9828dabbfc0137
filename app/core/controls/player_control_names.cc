/*
 * Hands a video surface its control names, taken from the localized texts.
 */
#include "app/core/controls/player_control_names.h"

#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "platform/media/video_surface.h"

namespace quorlen::app {

void PlayerControlNames::follow(media::VideoSurface& surface) {
  // The callback holds the surface by reference and does not own it, so it must not run once the
  // surface is gone. Each run builds the full set afresh.
  LocalizationScope::applyTexts(surface, [&surface](const AppLocalizations& texts) {
    media::VideoControls::Names names;
    names.play = texts.playerPlay();
    names.pause = texts.playerPause();
    names.seek = texts.playerSeek();
    names.volume = texts.playerVolume();
    names.fullscreen = texts.playerFullscreen();
    names.exitFullscreen = texts.playerExitFullscreen();
    surface.setControlNames(std::move(names));
  });
}

}  // namespace quorlen::app
