#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>
#include <nlohmann/json.hpp>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/ui/overlays/dialog_handle.h"
#include "platform/ui/widgets/pull_to_refresh.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class AiModerationProvider;
class AppLocalizations;

// The console's AI draft curation tab (a tab body, no title bar): one card per
// draft waiting for review, each rejected here with an optional reason or
// opened on the review page. Reads and changes the list only through the
// shared AiModerationProvider and follows its notifications. Loads once after
// its first frame (and again for a new session); the list reloads when pulled
// past its top. A failed load shows a failure with a retry, never "all
// reviewed".
class AiCuratorDashboardScreen : public Gtk::Box {
 public:
  AiCuratorDashboardScreen();
  ~AiCuratorDashboardScreen() override;

  // What the last build shows, for tests and the accessibility tree.
  struct Card {
    nlohmann::ordered_json draft;  // the card's own copy
    Gtk::Widget* widget = nullptr;
    Gtk::Label* title = nullptr;
    Gtk::Label* date = nullptr;  // none without "createdAt"
    Gtk::Label* quizLine = nullptr;
    bool quiz = false;
    Gtk::Button* reject = nullptr;
    Gtk::Button* review = nullptr;
  };
  const std::vector<Card>& cards() const { return cards_; }
  bool showsSpinner() const { return spinnerShown_; }
  Gtk::Widget* emptyState() const { return empty_; }
  Gtk::Label* failureLabel() const { return failure_; }
  Gtk::Button* retryButton() const { return retry_; }
  ui::PullToRefresh* pull() const { return pull_; }
  ui::Rebuilder& body() { return body_; }

  // The open reject dialog's parts (none when closed).
  struct RejectDialog {
    Gtk::Label* quotedTitle = nullptr;
    Gtk::TextView* reason = nullptr;
    Gtk::Button* cancel = nullptr;
    Gtk::Button* confirm = nullptr;
  };
  const RejectDialog& rejectDialog() const { return rejectDialog_; }

  // Shows the reject dialog for one draft.
  void showRejectDialog(const std::string& id, const std::string& title);
  // The dialog's confirm action: closes it and rejects the draft with the
  // typed reason, trimmed (none when blank).
  void confirmRejectDraft(const std::string& id);
  // Pushes the review page with a copy of `draft` and the same state holder.
  void openDraftDetail(const nlohmann::ordered_json& draft);

 protected:
  void on_map() override;

 private:
  static async::Task<void> awaitRejection(async::Task<bool> rejecting, async::LifetimeToken::Weak page,
                                          AiCuratorDashboardScreen* self);
  static async::Task<void> awaitRejectDialogClosed(async::Task<std::optional<bool>> dialog,
                                                   async::LifetimeToken::Weak page, AiCuratorDashboardScreen* self);
  void finishRejection(bool accepted);
  void load();
  std::shared_ptr<AiModerationProvider> holder() const;
  const AppLocalizations& texts() const;
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder);
  Gtk::Widget* buildEmpty(const AppLocalizations& texts);
  Gtk::Widget* buildFailure(const AppLocalizations& texts);
  Gtk::Widget* buildCard(Card& card, std::size_t position, const AppLocalizations& texts);

  ui::Rebuilder body_;
  std::vector<Card> cards_;
  bool spinnerShown_ = false;
  Gtk::Widget* empty_ = nullptr;
  Gtk::Label* failure_ = nullptr;
  Gtk::Button* retry_ = nullptr;
  ui::PullToRefresh* pull_ = nullptr;
  std::optional<ui::DialogHandle<bool>> rejectHandle_;
  RejectDialog rejectDialog_;
  bool loaded_ = false;
  bool listening_ = false;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
