#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include "platform/async/clock.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/navigation/result_slot.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

// The sheet that sends a coin-priced gift to the creator of a video, shown
// inside a bottom sheet. The balance is checked here only to spare a
// request: the backend decides. A refusal about the balance ("Saldo ...")
// can be tapped to top up coins.
class GiftSheet : public Gtk::Box {
 public:
  struct Gift {
    const char* id;
    const char* icon;
    const char* name;
    std::int64_t price;
  };
  static const std::vector<Gift>& gifts();

  explicit GiftSheet(std::string videoId, std::optional<ui::DialogHandle<bool>> handle = std::nullopt,
                     async::Clock& clock = async::Clock::system());
  ~GiftSheet() override;

  const std::string& videoId() const { return videoId_; }
  // One tile per gift, in the table's order.
  Gtk::Button& tile(std::size_t index) { return *tiles_.at(index); }
  Gtk::Label& messageLabel() { return message_; }
  bool messageUnderlined() const;
  // Whether the label really draws the underline.
  bool labelUnderlined() const;
  Gtk::Label& balanceLabel() { return balance_; }
  // Whether the progress dialog is up.
  bool sending() const { return progress_ && !progress_->done(); }

  // What a tap on a tile runs.
  void sendGift(std::size_t index);
  // What a tap on the message runs: the top-up dialog, only for "Saldo".
  void tapMessage();

 private:
  void setMessage(std::string text);
  void refreshBalance();
  async::Task<void> runSend(Gift gift);
  async::Task<void> runTopUp();

  std::string videoId_;
  std::optional<ui::DialogHandle<bool>> handle_;
  async::Clock& clock_;
  std::string messageText_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label title_;
  Gtk::EventBox messageBox_;
  Gtk::Label message_;
  Gtk::Label balance_;
  std::vector<std::unique_ptr<Gtk::Button>> tiles_;
  std::vector<async::Timer> clearings_;
  std::shared_ptr<ui::ResultSlot> progress_;
  // Last member: its tasks go before the widgets they touch.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
