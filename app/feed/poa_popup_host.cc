/*
 * Keeps the attention popup on the page's overlay in step with the provider. attach() finds the
 * provider and builds the host; after that a provider notification leads to refresh(), which
 * decides from the current state whether to add, replace, redraw or take down the popup. A popup
 * taken down goes through retire(), which hides it at once and leaves its deletion to a later idle
 * call.
 */
#include "app/feed/poa_popup_host.h"

#include <glibmm/main.h>

#include "app/feed/attention_popup_widget.h"
#include "app/feed/poa_provider.h"
#include "platform/ui/state/state_scope.h"

namespace quorlen::app {

std::unique_ptr<PoaPopupHost> PoaPopupHost::attach(Gtk::Widget& page, Gtk::Overlay& layers,
                                                   std::function<bool()> pageActive,
                                                   std::function<std::shared_ptr<media::MediaPlayer>()> player) {
  ui::StateScope* scope = ui::StateScope::of(page);
  if (!scope || !scope->isRegistered<PoaProvider>()) return nullptr;
  std::shared_ptr<PoaProvider> provider;
  try {
    provider = scope->getShared<PoaProvider>();
  } catch (const std::exception&) {
    return nullptr;
  }
  if (!provider) return nullptr;
  return std::make_unique<PoaPopupHost>(std::move(provider), layers, std::move(pageActive), std::move(player));
}

PoaPopupHost::PoaPopupHost(std::shared_ptr<PoaProvider> provider, Gtk::Overlay& layers,
                           std::function<bool()> pageActive,
                           std::function<std::shared_ptr<media::MediaPlayer>()> player)
    : provider_(std::move(provider)), layers_(layers), pageActive_(std::move(pageActive)), player_(std::move(player)) {
  listener_ = provider_->addListener([this] { refresh(); });
  // Catches a checkpoint that was already open before the listener was added.
  refresh();
}

PoaPopupHost::~PoaPopupHost() {
  // Disconnected first, so no notification can reach refresh() while the popups are being removed.
  listener_.disconnect();
  if (popup_) static_cast<Gtk::Container&>(layers_).remove(*popup_);
  for (auto& old : retired_) static_cast<Gtk::Container&>(layers_).remove(*old);
}

void PoaPopupHost::refresh() {
  const bool show = pageActive_() && provider_->isCheckpointActive() && provider_->activeCheckpoint();
  // The opening count tells one checkpoint from the next: a popup made for opening 1 is replaced
  // at opening 2, even if no refresh ran in between.
  if (popup_ && (!show || popup_->openedCount() != provider_->openedCount())) retire();
  if (!show) return;
  if (!popup_) {
    popup_ = std::make_unique<AttentionPopupWidget>(*provider_, player_(), provider_->random());
    // Added last, so it lies above every other layer of the page.
    layers_.add_overlay(*popup_);
  }
  popup_->refresh();
}

void PoaPopupHost::retire() {
  popup_->hide();
  // The move leaves popup_ null, so refresh() can build the next popup in the same call while the
  // old one still exists.
  retired_.push_back(std::move(popup_));
  Glib::signal_idle().connect_once([this, alive = lifetime_.weak()] {
    if (!alive.alive()) return;
    // One idle call empties the whole list; a second one queued before it then finds nothing to
    // do.
    for (auto& old : retired_) static_cast<Gtk::Container&>(layers_).remove(*old);
    retired_.clear();
  });
}

}  // namespace quorlen::app
