#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/levelbar.h>
#include <nlohmann/json.hpp>

#include "platform/ui/theme/color.h"

namespace quorlen::app {

class AppLocalizations;

// Seats, storage and AI tokens used against the plan's limits, from the
// tenant configuration's usage map. Shows nothing for an empty map.
class UsageCards : public Gtk::Box {
 public:
  static constexpr ui::Color kCalm{0xFF00E676};
  static constexpr ui::Color kNear{0xFFFF9100};
  static constexpr ui::Color kOver{0xFFFF1744};

  // One card's figures for `used` of `limit` (-1: unlimited).
  struct Figure {
    bool unlimited = false;
    double ratio = 0;  // 0 … 1
    ui::Color color = kCalm;
    std::string percent;  // "75.0%", or `unlimitedText`
    std::string amount;   // "12 / 100", "12 / ∞"
  };
  static Figure figureOf(std::int64_t used, std::int64_t limit, const std::string& unlimitedText);

  // A whole-number figure of the usage map; real numbers round halves away
  // from zero; anything else is `fallback`.
  static std::int64_t readCount(const nlohmann::json& usage, const char* key, std::int64_t fallback);

  // Texts follow the active language, also after a switch.
  UsageCards();
  void setUsage(const nlohmann::json& usageLimits);

  // The three cards' figures as shown (empty when nothing shows).
  const std::vector<Figure>& figures() const { return figures_; }

 private:
  void build(const AppLocalizations& texts);

  nlohmann::json usage_;
  std::vector<Figure> figures_;
};

}  // namespace quorlen::app
