#pragma once

#include <string>
#include <vector>

namespace quorlen::app {

// One digital presenter of the content factory. The id (sent as "avatarId")
// and the display name are settings; the rest is fixed.
struct AvatarItem {
  std::string id;
  std::string name;
  std::string gender;       // "Feminino" or "Masculino"
  std::string description;  // a one-line role, kept and not shown
  std::string icon;         // icon name of the card's picture

  // The four presenters in display order, from the current settings; the
  // first is the factory's default choice.
  static std::vector<AvatarItem> presets();
  // The voice style keys in display order, sent as they are.
  static const std::vector<std::string>& voiceStyles();
};

}  // namespace quorlen::app
