#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <gtkmm/overlay.h>

#include "platform/async/lifetime_token.h"
#include "platform/media/media_player.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::app {

class AttentionPopupWidget;
class PoaProvider;

// Puts the attention popup over everything else of a player page while the
// page is the active one and the provider has a checkpoint open, and redraws
// it on every notification of the provider. Each checkpoint gets a fresh
// popup.
class PoaPopupHost {
 public:
  // The provider of the scope above `page`; none when there is none (the
  // page then shows no popup).
  static std::unique_ptr<PoaPopupHost> attach(Gtk::Widget& page, Gtk::Overlay& layers, std::function<bool()> pageActive,
                                              std::function<std::shared_ptr<media::MediaPlayer>()> player);

  PoaPopupHost(std::shared_ptr<PoaProvider> provider, Gtk::Overlay& layers, std::function<bool()> pageActive,
               std::function<std::shared_ptr<media::MediaPlayer>()> player);
  ~PoaPopupHost();
  PoaPopupHost(const PoaPopupHost&) = delete;
  PoaPopupHost& operator=(const PoaPopupHost&) = delete;

  // Shows, redraws or removes the popup.
  void refresh();
  // The popup on the page, if any.
  AttentionPopupWidget* popup() { return popup_.get(); }

 private:
  void retire();

  std::shared_ptr<PoaProvider> provider_;
  Gtk::Overlay& layers_;
  std::function<bool()> pageActive_;
  std::function<std::shared_ptr<media::MediaPlayer>()> player_;
  ui::ListenerHandle listener_;
  std::unique_ptr<AttentionPopupWidget> popup_;
  // Popups taken down while one of their own buttons may still be handling
  // its click; deleted on the next idle.
  std::vector<std::unique_ptr<AttentionPopupWidget>> retired_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
