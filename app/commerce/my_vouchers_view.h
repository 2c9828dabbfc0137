#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class AppLocalizations;

// The learner's redeemed rewards, one frosted card each (name, delivered or
// ESG impact chip, date, code with its copy button, PIN, activation button),
// drawn from the profile state's vouchers whenever it changes. With none, an
// invitation to the shop; back from the shop, the vouchers are read again. A
// failed read with nothing shown says so instead of inviting.
class MyVouchersView : public ui::Rebuilder {
 public:
  MyVouchersView();
  ~MyVouchersView() override;

  // "d/M/yyyy" in local time; "--" for an empty text; a text that is no
  // date is returned as it is.
  static std::string formatDate(const std::string& isoDate);

 private:
  std::unique_ptr<Gtk::Widget> buildContent(ui::Rebuilder& rebuilder);
  std::unique_ptr<Gtk::Widget> buildCard(const nlohmann::json& voucher, const AppLocalizations& l10n);
  async::Task<void> openStore();
  void copy(std::string code, std::string message);
  void activate(std::string address);

  // Last member: its tasks go before the widgets they touch.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
