#pragma once

#include "app/core/models/app_config.h"
#include "platform/ui/theme/color.h"

namespace quorlen::app {

// The tenant's primary colour when the configuration holds "#" and six hex
// digits; anything else (a name, a short or an alpha form) gives the theme's
// default seed.
ui::Color brandColor(const AppConfig& config);

}  // namespace quorlen::app
