#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>
#include <nlohmann/json.hpp>

#include "app/console/operators_service.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/widgets/pull_to_refresh.h"
#include "platform/ui/widgets/virtual_list.h"

namespace quorlen::app {

class ActivitySpinner;
class CompanyUsageCard;

// The operators' list of every company with its usage against its limits:
// limits editor, audit trail dialog and acting inside the company's tenant.
// Cards are made only near the visible part of the list. The newest load
// wins: an older reply that lands later is dropped.
class CompaniesUsageTab : public Gtk::Box {
 public:
  using Impersonate = std::function<void(std::string apiKey, std::string appName)>;
  enum class State { Loading, Failed, List };

  static constexpr const char* kNoKey = "Chave de API não disponível para esta empresa.";

  explicit CompaniesUsageTab(Impersonate onImpersonate = {});
  ~CompaniesUsageTab() override;

  // Starts a load; the tab shows its spinner at once.
  void reload();

  State state() const { return state_; }
  const std::string& errorText() const { return error_; }
  const nlohmann::json& companies() const { return companies_; }
  ui::VirtualList& list() { return list_; }
  ui::PullToRefresh& pull() { return pull_; }
  // The realised card of a company, or nullptr.
  CompanyUsageCard* cardAt(std::size_t index) const;

  // The card actions, by the company's place in the list.
  void editLimits(std::size_t index);
  void openAudit(std::size_t index);
  void simulate(std::size_t index);
  // The open audit dialog's content, or nullptr.
  Gtk::Widget* auditDialog() const { return auditDialog_; }

 private:
  static async::Task<void> load(CompaniesUsageTab* self, async::LifetimeToken::Weak alive);
  static async::Task<void> runLimits(CompaniesUsageTab* self, async::LifetimeToken::Weak alive, nlohmann::json company);
  static async::Task<void> runAudit(CompaniesUsageTab* self, async::LifetimeToken::Weak alive, nlohmann::json company);
  static async::Task<void> switchTenant(CompaniesUsageTab* self, async::LifetimeToken::Weak alive, std::string apiKey,
                                        std::string name);
  std::unique_ptr<Gtk::Widget> buildCard(std::size_t index);
  void show(State state);
  bool open() const;
  static bool alive(CompaniesUsageTab* self, const async::LifetimeToken::Weak& token);

  Impersonate onImpersonate_;
  State state_ = State::Loading;
  std::string error_;
  nlohmann::json companies_ = nlohmann::json::array();
  std::uint64_t generation_ = 0;

  Gtk::Stack stack_;
  ActivitySpinner* spinner_ = nullptr;
  Gtk::Label errorLabel_;
  ui::PullToRefresh pull_;
  ui::VirtualList list_;
  Gtk::Widget* auditDialog_ = nullptr;
  async::LifetimeToken lifetime_;
  // Last members: their tasks go before the widgets they touch.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
