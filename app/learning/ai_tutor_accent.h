#pragma once

#include "app/core/models/app_config.h"
#include "platform/ui/theme/color.h"

namespace quorlen::app {

// The accent of the tutor's pages: the tenant's primary colour, opaque, when
// it is "#" and six hexadecimal digits; the theme's default seed otherwise.
class AiTutorAccent {
 public:
  static ui::Color of(const AppConfig& config);
  // Of the configuration in effect (the default one before any).
  static ui::Color current();
};

}  // namespace quorlen::app
