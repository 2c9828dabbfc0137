#pragma once

#include <memory>
#include <string>

#include <gtkmm/box.h>
#include <nlohmann/json.hpp>

#include "platform/async/lifetime_token.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class TrackProvider;

// The practical evaluations waiting for the manager's sign-off: loads the
// pending records after its first frame, one card each, and the evaluation
// dialog that approves or rejects with notes. The list and the calls belong
// to the shared track state holder; a failed load shows the failure with a
// retry, never "all up to date".
class OjtEvaluationsTab : public Gtk::Box {
 public:
  OjtEvaluationsTab();
  ~OjtEvaluationsTab() override;

  void showEvaluationDialog(std::string recordId, std::string learner, std::string track);

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& self);
  Gtk::Widget* buildHeader(TrackProvider& tracks);
  Gtk::Widget* buildCard(const nlohmann::json& record);

  ui::Rebuilder body_;
  sigc::connection firstLoad_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
