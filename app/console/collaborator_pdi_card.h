#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <nlohmann/json.hpp>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/ui/state/change_notifier.h"

namespace quorlen::app {

class ActivitySpinner;
class AppLocalizations;

// One employee's competency profile and development plan, at the top of an
// expanded employee row. Each card asks for the plan once when made and again
// on reload or retry; nothing is cached between cards, and an answer that
// comes after the card is gone is dropped.
class CollaboratorPdiCard : public Gtk::Box {
 public:
  // What a plan request gave: a plan, no plan (404, signed out, an empty
  // id), or a failure with its status or connection error.
  struct Outcome {
    enum class Kind { Plan, NoPlan, Failed };
    Kind kind = Kind::NoPlan;
    nlohmann::json plan;
    std::string error;
  };
  using Loader = std::function<async::Task<Outcome>(std::string employeeId)>;

  // The plan area's state. A card made again for the same expansion (a row
  // rebuilt while scrolling or filtering) shows the session it is given
  // instead of asking again; a new session is a new request. An answer for a
  // session nobody holds any more is dropped.
  struct Session : ui::ChangeNotifier {
    bool started = false;
    bool loading = false;
    std::optional<nlohmann::json> plan;
    std::optional<std::string> error;
  };

  // `skillsProfile` is the record's list (anything else counts as empty).
  // Texts in the given language (Portuguese without one). Without a loader
  // the card asks the skill-gap state of its view tree.
  CollaboratorPdiCard(std::string employeeId, nlohmann::json skillsProfile, const AppLocalizations* texts = nullptr,
                      std::shared_ptr<Session> session = nullptr, Loader loader = {});
  ~CollaboratorPdiCard() override;

  // Below 50 light red, below 80 light orange, else light green.
  static const char* scoreColour(double score);

  bool isLoading() const { return session_->loading; }
  // Runs a load (what the reload and retry buttons do).
  void reload();

 private:
  void buildProfile(const nlohmann::json& skills);
  void showPlanArea();
  void start();

  std::string employeeId_;
  const AppLocalizations& texts_;
  Loader loader_;
  std::shared_ptr<Session> session_;
  Gtk::Box planHeader_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button reload_;
  ActivitySpinner* spinner_ = nullptr;
  Gtk::Box planBody_{Gtk::ORIENTATION_VERTICAL, 0};
  // Owned here and replaced whole: removing managed children would leave them alive.
  std::unique_ptr<Gtk::Box> planContent_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
