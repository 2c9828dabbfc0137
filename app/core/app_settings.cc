#include "app/core/app_settings.h"

namespace quorlen::app {
namespace {

AppSettings& instance() {
  static AppSettings settings;
  return settings;
}

}  // namespace

const AppSettings& AppSettings::current() { return instance(); }

void AppSettings::replace(AppSettings settings) { instance() = std::move(settings); }

void AppSettings::restoreDefaults() { instance() = AppSettings{}; }

}  // namespace quorlen::app
