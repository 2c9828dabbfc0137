#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <nlohmann/json.hpp>

#include "app/console_content/tip_preview_slot.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/media/media_player_factory.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class UgcProvider;

// The queue of field tips waiting for moderation: loads the pending list
// after its first frame, shows one card per tip with an inline preview,
// approval and rejection with a reason. Reads and changes the list through
// the tip state holder; a failed load shows the failure with a retry, never
// the empty queue.
class UgcModerationTab : public Gtk::Box {
 public:
  // Players come from the program's factory.
  UgcModerationTab();
  explicit UgcModerationTab(std::shared_ptr<media::MediaPlayerFactory> players);
  ~UgcModerationTab() override;

  // The id used to moderate a tip: "public_id", else "_id".
  static std::string tipId(const nlohmann::json& tip);

  void togglePreview(std::string tipId, std::string url);
  void approve(std::string tipId);
  void showRejectDialog(std::string tipId);
  const TipPreviewSlot& preview() const { return preview_; }

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& self);
  Gtk::Widget* buildTipCard(const nlohmann::json& tip);
  // Approval and rejection alike: the decision, then the snack bar and the
  // preview's release while the queue lives.
  static async::Task<void> moderate(UgcModerationTab* self, async::LifetimeToken::Weak alive, UgcProvider* tips,
                                    std::string status, std::string id, std::optional<std::string> reason);

  ui::Rebuilder body_;
  TipPreviewSlot preview_;
  sigc::connection firstLoad_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
