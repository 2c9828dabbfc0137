#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/togglebutton.h>

#include "app/creation/avatar_item.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

// Chooses the content factory's presenter and voice style. Keeps no choice
// of its own: the owner passes the current one in and rebuilds the selector
// with whatever the callbacks reported, so the highlight follows only the
// owner's values. Reports ids and voice keys, never their labels.
class AvatarSelectorWidget : public Gtk::Box {
 public:
  using Callback = std::function<void(const std::string&)>;

  AvatarSelectorWidget(std::string selectedAvatarId, std::string selectedVoiceStyle, Callback onAvatarSelected,
                       Callback onVoiceSelected);

  // The controls as last built, in display order.
  const std::vector<Gtk::ToggleButton*>& avatarCards() const { return cards_; }
  const std::vector<Gtk::ToggleButton*>& voiceChips() const { return chips_; }
  // Which card / chip shows as chosen; none when the value matches nothing.
  std::optional<std::size_t> highlightedCard() const;
  std::optional<std::size_t> selectedChip() const;

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder);

  std::string selectedAvatarId_;
  std::string selectedVoiceStyle_;
  Callback onAvatarSelected_;
  Callback onVoiceSelected_;
  std::vector<AvatarItem> presets_;
  std::vector<Gtk::ToggleButton*> cards_;
  std::vector<Gtk::ToggleButton*> chips_;
  // Set while a button is put back to the owner's value.
  bool restoring_ = false;
  ui::Rebuilder body_;
};

}  // namespace quorlen::app
