#pragma once

#include <memory>

#include <nlohmann/json.hpp>

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// Has one console video translated and dubbed into English or Spanish. Holds
// the record by shared ownership: a reload that replaces the console's list
// leaves the dialog's record alone. Not built yet: a named page.
class TranslationSettingsDialog : public PlaceholderScreen {
 public:
  explicit TranslationSettingsDialog(std::shared_ptr<nlohmann::json> video);

  const std::shared_ptr<nlohmann::json>& video() const { return video_; }

 private:
  std::shared_ptr<nlohmann::json> video_;
};

}  // namespace quorlen::app
