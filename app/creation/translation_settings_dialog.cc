#include "app/creation/translation_settings_dialog.h"

namespace quorlen::app {

TranslationSettingsDialog::TranslationSettingsDialog(std::shared_ptr<nlohmann::json> video)
    : PlaceholderScreen("TranslationSettingsDialog"), video_(std::move(video)) {}

}  // namespace quorlen::app
