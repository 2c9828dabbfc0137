#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/services/fake_url_launcher.h"
#include "platform/ui/navigation/result_slot.h"
#include "platform/ui/overlays/overlay_host.h"
#include "tests/ui/account/dashboard_fixture.h"

namespace quorlen::app {

// The shop's sheets and dialogs on the shell's overlay host, against the test
// backend with the shop's routes and order store; a fake URL launcher.
class ShopSheetTest : public DashboardTest {
 protected:
  ShopSheetTest();

  // Sets the signed-in user's coins in the backend and reloads the user.
  void setCoins(std::int64_t coins);
  // Sets the backend's coins without telling the app (a stale balance).
  void setBackendCoins(std::int64_t coins);
  std::int64_t appCoins() const;

  ui::OverlayHost& host();
  // Presents what `build` makes as a bottom sheet over a page of its own.
  template <typename W, typename Build>
  W& present(Build build, bool dialog = false) {
    show(std::make_unique<Gtk::Box>());
    ui::ModalOptions options;
    options.placement = dialog ? ui::ModalPlacement::Center : ui::ModalPlacement::Bottom;
    options.transparentBackground = !dialog;
    slot = host().present(
        [build](std::shared_ptr<ui::ResultSlot> s) -> std::unique_ptr<Gtk::Widget> { return build(std::move(s)); },
        options);
    test::pumpPending();
    return dynamic_cast<W&>(*host().topContent());
  }
  template <typename W>
  W* top() {
    return dynamic_cast<W*>(host().topContent());
  }
  // Every shown part of `card` lies at least `clearance` px inside its edges
  // (the card paints its background and rounded corners over its allocation).
  static void expectContentInside(Gtk::Box& card, int clearance);
  std::vector<test::RecordedRequest> requestsFor(const std::string& method, const std::string& path) const;

  std::shared_ptr<services::FakeUrlLauncher> launcher = std::make_shared<services::FakeUrlLauncher>();
  std::shared_ptr<ui::ResultSlot> slot;
};

}  // namespace quorlen::app
