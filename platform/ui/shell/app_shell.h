#pragma once

#include <memory>

#include "platform/async/clock.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/overlay_host.h"

namespace quorlen::ui {

// The root every window's content sits in: the page navigator, the modal
// layers above it and the snack-bar area above those. Anything below the
// shell, dialogs included, finds the navigator, the messenger and the
// overlay host through the widget tree. Attach the app's StateScope to the
// shell (or its window).
class AppShell : public OverlayHost {
 public:
  explicit AppShell(async::Clock& clock = async::Clock::system());
  ~AppShell() override;

  Navigator& navigator() { return navigator_; }
  Messenger& messenger() { return messenger_; }

 private:
  Navigator navigator_;
  Messenger messenger_;
  // Declared last: dropped first, so nothing finds a half-destroyed member.
  std::unique_ptr<WidgetTree::Attachment> navigatorLink_;
  std::unique_ptr<WidgetTree::Attachment> messengerLink_;
};

}  // namespace quorlen::ui
