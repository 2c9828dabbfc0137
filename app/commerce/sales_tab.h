#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <nlohmann/json.hpp>

#include "platform/ui/widgets/rebuilder.h"
#include "platform/ui/widgets/virtual_list.h"

namespace quorlen::app {

class AppLocalizations;
class ManagementProvider;

// The shop's orders in the console: order count and revenue from the sales
// statistics (never counted from the list) over one card per order. Reads
// the console state only; a failed read shows a failure line with a retry
// instead of "no sales", and "—" for a figure that could not be read.
class SalesTab : public Gtk::Box {
 public:
  SalesTab();

  // "dd/MM HH:mm" in local time; "--" for none; text that is no ISO 8601
  // date-time as received.
  static std::string formatDate(const std::optional<std::string>& text);
  // The last six characters of the id in capitals; a shorter id whole.
  static std::string shortOrderNumber(const std::string& id);

  std::string orderCountText() const { return count_ ? count_->get_text() : ""; }
  std::string revenueText() const { return revenue_ ? revenue_->get_text() : ""; }
  // The empty text or the failure line; "" while the list shows.
  std::string messageText() const { return message_ ? message_->get_text() : ""; }
  Gtk::Button* retryButton() const { return retry_; }
  ui::VirtualList* list() const { return list_; }

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& self);
  static std::unique_ptr<Gtk::Widget> buildOrderCard(const nlohmann::json& order, const AppLocalizations& texts);

  ui::Rebuilder body_;
  Gtk::Label* count_ = nullptr;
  Gtk::Label* revenue_ = nullptr;
  Gtk::Label* message_ = nullptr;
  Gtk::Button* retry_ = nullptr;
  ui::VirtualList* list_ = nullptr;
};

}  // namespace quorlen::app
