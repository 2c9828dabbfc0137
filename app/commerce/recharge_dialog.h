#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::services {
class AuthService;
}

namespace quorlen::app {

// The coin top-up dialog: three packages, each sending only its coin amount.
// Closes with true once the new balance is stored in the signed-in user; a
// refusal shows its text and lets another package be chosen. The request
// runs on even when the dialog is closed meanwhile, so the balance still
// follows the backend.
class RechargeDialog : public Gtk::Box {
 public:
  struct Package {
    std::int64_t amount;
    const char* price;
    const char* label;
  };
  static const std::vector<Package>& packages();

  explicit RechargeDialog(ui::DialogHandle<bool> handle);
  ~RechargeDialog() override;

  const ui::DialogHandle<bool>& handle() const { return handle_; }
  bool loading() const { return loading_; }
  Gtk::Button& tile(std::size_t index) { return *tiles_.at(index); }
  Gtk::Button& cancelButton() { return cancel_; }
  Gtk::Label& errorLabel() { return error_; }

  // What a tap on a tile runs.
  void choose(std::size_t index);

 private:
  static async::Task<void> runRecharge(std::shared_ptr<services::AuthService> auth, std::int64_t amount,
                                       async::LifetimeToken::Weak alive, RechargeDialog* self);
  void finish(std::optional<std::string> failure);
  void setLoading(bool loading);

  ui::DialogHandle<bool> handle_;
  bool loading_ = false;
  Gtk::Label title_;
  Gtk::Label intro_;
  Gtk::Label error_;
  std::vector<std::unique_ptr<Gtk::Button>> tiles_;
  Gtk::Button cancel_;
  async::LifetimeToken alive_;
};

}  // namespace quorlen::app
