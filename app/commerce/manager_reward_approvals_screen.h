#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/textbuffer.h>
#include <nlohmann/json.hpp>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/ui/widgets/pull_to_refresh.h"
#include "platform/ui/widgets/rebuilder.h"
#include "platform/ui/widgets/virtual_list.h"

namespace quorlen::app {

class AppLocalizations;
class ManagementProvider;

// Reward orders waiting for the manager (console tab): approve at once, or
// reject with an optional reason, which gives the learner's coins back. Shows
// what the console state holds; scrolling past the top of the list or F5
// reloads it. A card's buttons rest while its decision runs; a failed
// decision keeps the card and says so.
class ManagerRewardApprovalsScreen : public Gtk::Box {
 public:
  ManagerRewardApprovalsScreen();
  ~ManagerRewardApprovalsScreen() override;

  // The learner's name of a pending order: "fullName", else "username",
  // else "Colaborador".
  static std::string requesterName(const nlohmann::json& order);
  // "totalAmount" cut toward zero.
  static long long coins(const nlohmann::json& order);

  // Opens the rejection dialog for `orderId` with an empty reason.
  void showRejectDialog(std::string orderId);
  void approve(std::string orderId);

  // The empty text or the failure line; "" while the list shows.
  std::string messageText() const { return message_ ? message_->get_text() : ""; }
  Gtk::Button* retryButton() const { return retry_; }
  ui::VirtualList* list() const { return list_; }
  ui::PullToRefresh* pull() const { return pull_; }
  Glib::RefPtr<Gtk::TextBuffer> reasonBuffer() const { return reason_; }
  bool deciding(const std::string& orderId) const { return deciding_.count(orderId) > 0; }

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& self);
  std::unique_ptr<Gtk::Widget> buildCard(std::size_t index, const nlohmann::json& order, const AppLocalizations& texts);
  void decide(std::string orderId, std::string status, std::optional<std::string> reason);
  void refreshCards();
  static async::Task<void> runDecision(ManagerRewardApprovalsScreen* self, async::LifetimeToken::Weak alive,
                                       ManagementProvider* provider, std::string orderId, std::string status,
                                       std::optional<std::string> reason);
  static async::Task<void> runRejectDialog(ManagerRewardApprovalsScreen* self, async::LifetimeToken::Weak alive,
                                           std::string orderId);

  Gtk::Label title_;
  ui::Rebuilder body_;
  Glib::RefPtr<Gtk::TextBuffer> reason_;
  std::set<std::string> deciding_;
  Gtk::Label* message_ = nullptr;
  Gtk::Button* retry_ = nullptr;
  ui::VirtualList* list_ = nullptr;
  ui::PullToRefresh* pull_ = nullptr;
  sigc::connection refreshIdle_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
