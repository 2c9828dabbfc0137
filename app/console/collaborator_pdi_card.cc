/*
 * Shows one collaborator's skill scores, drawn once in the constructor, above a development plan
 * that is loaded asynchronously. The plan, error and loading flags live in a Session held by
 * shared pointer, which a caller can pass in so that the state is not tied to one card. start()
 * marks the session as loading and detaches a coroutine, which runs the loader, writes the outcome
 * into the session and notifies; the card's listener then redraws through showPlanArea(). The
 * first load begins in the constructor if a loader was passed, otherwise once the card is
 * anchored, and the started flag keeps it from being triggered twice.
 */
#include "app/console/collaborator_pdi_card.h"

#include <algorithm>
#include <cmath>

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/separator.h>

#include "app/console/console_language.h"
#include "app/console/employee_directory.h"
#include "app/console_content/skill_gap_provider.h"
#include "app/console_content/skill_gap_service.h"
#include "app/core/controls/activity_spinner.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_lifetime.h"
#include "platform/ui/widgets/widget_tree.h"

namespace quorlen::app {
namespace {

// The label is managed, so the container it is packed into owns it. WRAP_WORD_CHAR lets a long
// unbroken word split instead of forcing the card wider. css takes bare declarations, since the
// selector is put around them here.
Gtk::Label* pdiLabel(const std::string& text, const std::string& css = "") {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  if (!css.empty()) ui::addWidgetCss(*label, "label { " + css + " }");
  return label;
}

// A JSON value shown as text: a text as is, anything else in its JSON form.
std::string pdiText(const nlohmann::json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// Takes the id by value because the coroutine can outlive its caller's arguments. A missing
// provider becomes a Failed outcome, so it reaches the card as an ordinary error text. A reply
// with neither plan nor failure returns the outcome as default-constructed, the same value
// runPdiLoad uses for an empty id.
async::Task<CollaboratorPdiCard::Outcome> pdiFromSkillGap(SkillGapProvider* skillGaps, std::string employeeId) {
  CollaboratorPdiCard::Outcome outcome;
  if (!skillGaps) {
    outcome.kind = CollaboratorPdiCard::Outcome::Kind::Failed;
    outcome.error = "no skill-gap state above the card";
    co_return outcome;
  }
  async::Task<services::SkillGapService::Pdi> request = skillGaps->fetchCollaboratorPdi(std::move(employeeId));
  services::SkillGapService::Pdi pdi = co_await request;
  if (pdi.hasPlan()) {
    outcome.kind = CollaboratorPdiCard::Outcome::Kind::Plan;
    outcome.plan = std::move(pdi.plan);
  } else if (pdi.failed()) {
    outcome.kind = CollaboratorPdiCard::Outcome::Kind::Failed;
    outcome.error = std::move(pdi.failure);
  }
  co_return outcome;
}

// The loader when none is given: the skill-gap state above the card (the
// holder lives for the whole run).
CollaboratorPdiCard::Loader skillGapLoader(const Gtk::Widget& card) {
  // The lookup happens now, while the card exists; the returned loader captures only the provider
  // pointer and never touches the card again.
  SkillGapProvider* skillGaps = ui::StateScope::maybeRead<SkillGapProvider>(card);
  return [skillGaps](std::string employeeId) { return pdiFromSkillGap(skillGaps, std::move(employeeId)); };
}

}  // namespace

// Each limit belongs to the band above it: 49.9 is red, 50 is already amber, 79.9 still amber and
// 80 green.
const char* CollaboratorPdiCard::scoreColour(double score) {
  if (score < 50) return "#E57373";
  if (score < 80) return "#FFB74D";
  return "#81C784";
}

// A null session is replaced by a fresh one, so the other methods dereference session_ without
// checking. A null language falls back to Portuguese.
CollaboratorPdiCard::CollaboratorPdiCard(std::string employeeId, nlohmann::json skillsProfile,
                                         const AppLocalizations* language, std::shared_ptr<Session> session,
                                         Loader loader)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      employeeId_(std::move(employeeId)),
      texts_(language ? *language : lookupAppLocalizations(Locale("pt"))),
      loader_(std::move(loader)),
      session_(session ? std::move(session) : std::make_shared<Session>()) {
  set_border_width(12);
  ui::addWidgetCss(*this, "box { background-color: alpha(currentColor, 0.05); border-radius: 12px; }");
  const AppLocalizations& texts = texts_;
  auto* profileHeader = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  profileHeader->pack_start(*Gtk::make_managed<Gtk::Image>("emblem-system-symbolic", Gtk::ICON_SIZE_MENU),
                            Gtk::PACK_SHRINK);
  profileHeader->pack_start(*pdiLabel(texts.pdiProfileTitle(), "font-weight: bold;"), Gtk::PACK_SHRINK);
  pack_start(*profileHeader, Gtk::PACK_SHRINK);
  buildProfile(skillsProfile);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  planHeader_.pack_start(*pdiLabel(texts.pdiPlanTitle(), "font-weight: bold;"), Gtk::PACK_EXPAND_WIDGET);
  reload_.set_relief(Gtk::RELIEF_NONE);
  reload_.set_image(*Gtk::make_managed<Gtk::Image>("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON));
  reload_.set_tooltip_text(texts.pdiReload());
  reload_.get_accessible()->set_name(texts.pdiReload());
  reload_.signal_clicked().connect([this] { reload(); });
  planHeader_.pack_end(reload_, Gtk::PACK_SHRINK);
  spinner_ = Gtk::make_managed<ActivitySpinner>(16);
  planHeader_.pack_end(*spinner_, Gtk::PACK_SHRINK);
  pack_start(planHeader_, Gtk::PACK_SHRINK);
  pack_start(planBody_, Gtk::PACK_SHRINK);
  // Has to come before showPlanArea(): show_all() also reveals both the reload button and the
  // spinner, and showPlanArea() then hides whichever does not apply.
  show_all();

  ui::WidgetLifetime::listen(*this, *session_, [this] { showPlanArea(); });
  // The first frame already shows the loading state; the request starts as
  // soon as the card is inside a window (the skill-gap state is found there).
  if (!session_->started) session_->loading = true;
  // Called directly because setting the loading flag notifies nobody. With a session that has
  // already started, this draws the plan, error or loading state it holds.
  showPlanArea();
  // The signal can fire again each time the card is moved to another window, so started is checked
  // first.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    if (!session_->started && (loader_ || ui::WidgetTree::isAnchored(*this))) start();
  });
  // A given loader needs nothing from the widget tree, so there is no wait for a window.
  if (!session_->started && loader_) start();
}

CollaboratorPdiCard::~CollaboratorPdiCard() = default;

// Packs its rows straight into the card, so it must run between the profile header and the
// separator, and only once, as nothing removes the rows.
void CollaboratorPdiCard::buildProfile(const nlohmann::json& skills) {
  const AppLocalizations& texts = texts_;
  if (!skills.is_array() || skills.empty()) {
    pack_start(*pdiLabel(texts.pdiNoSkills(), "opacity: 0.7;"), Gtk::PACK_SHRINK);
    return;
  }
  for (const nlohmann::json& skill : skills) {
    std::string name = "Competência";
    // Kept as JSON so that the label prints the number as it arrived: 72 gives "72%", where a
    // double would dump as "72.0%". A missing or non-numeric score stays 0.
    nlohmann::json score = 0;
    if (skill.is_object()) {
      if (skill.contains("skillName") && !skill["skillName"].is_null()) name = pdiText(skill["skillName"]);
      if (skill.contains("competenceScore") && skill["competenceScore"].is_number()) score = skill["competenceScore"];
    }
    const double value = score.get<double>();
    const char* colour = scoreColour(value);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    line->pack_start(*pdiLabel(name), Gtk::PACK_EXPAND_WIDGET);
    auto* figure = pdiLabel(score.dump() + "%", std::string("color: ") + colour + "; font-weight: bold;");
    figure->set_name("score");
    line->pack_end(*figure, Gtk::PACK_SHRINK);
    pack_start(*line, Gtk::PACK_SHRINK);
    auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
    // 72 fills 0.72 of the bar; 130 fills it completely while the label still reads "130%".
    bar->set_fraction(std::clamp(value / 100, 0.0, 1.0));
    bar->get_accessible()->set_name(name);
    ui::addWidgetCss(*bar, std::string("progressbar progress { min-height: 4px; background-color: ") + colour +
                               "; } progressbar trough { min-height: 4px; }");
    pack_start(*bar, Gtk::PACK_SHRINK);
  }
}

// Draws from the session alone, so it can run after any change. Loading takes precedence over an
// error, and an error over a missing plan.
void CollaboratorPdiCard::showPlanArea() {
  const AppLocalizations& texts = texts_;
  const bool loading = session_->loading;
  const std::optional<nlohmann::json>& plan_ = session_->plan;
  const std::optional<std::string>& error_ = session_->error;
  reload_.set_visible(!loading);
  spinner_->set_visible(loading);
  if (loading) {
    spinner_->start();
  } else {
    spinner_->stop();
  }
  // While a reload runs with a plan shown, the plan stays.
  if (loading && plan_) return;
  // The box is owned by planContent_, not by its parent, so it is taken out before the assignment
  // below destroys it along with its managed children.
  if (planContent_) planBody_.remove(*planContent_);
  planContent_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  Gtk::Box& area = *planContent_;
  planBody_.pack_start(area, Gtk::PACK_SHRINK);
  if (loading) {
    auto* text = pdiLabel(texts.pdiLoading(), "font-style: italic;");
    text->set_xalign(0.5);
    text->set_justify(Gtk::JUSTIFY_CENTER);
    area.pack_start(*text, Gtk::PACK_SHRINK);
  } else if (error_) {
    area.pack_start(*pdiLabel(texts.pdiErrorPrefix() + *error_, "color: #F44336;"), Gtk::PACK_SHRINK);
    auto* retry = Gtk::make_managed<Gtk::Button>(texts.consoleTryAgain());
    retry->set_halign(Gtk::ALIGN_START);
    // Not inside the retry's own handler: the load replaces the button.
    retry->signal_clicked().connect([this] { Glib::signal_idle().connect_once(lifetime_.wrap([this] { reload(); })); });
    area.pack_start(*retry, Gtk::PACK_SHRINK);
  } else if (!plan_) {
    auto* text = pdiLabel(texts.pdiNoPlan());
    text->set_xalign(0.5);
    area.pack_start(*text, Gtk::PACK_SHRINK);
  } else {
    const nlohmann::json& plan = *plan_;
    auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    ui::addWidgetCss(*frame, "box { border: 1px solid alpha(currentColor, 0.2); border-radius: 8px; padding: 8px; }");
    // contains() comes before each [] because reading a missing key of a const JSON object is
    // undefined. A null summary counts as absent.
    const bool hasSummary = plan.is_object() && plan.contains("summary") && !plan["summary"].is_null();
    frame->pack_start(*pdiLabel(hasSummary ? pdiText(plan["summary"]) : texts.pdiNoSummary()), Gtk::PACK_SHRINK);
    area.pack_start(*frame, Gtk::PACK_SHRINK);
    area.pack_start(*pdiLabel(texts.pdiActions(), "font-weight: bold;"), Gtk::PACK_SHRINK);
    if (plan.is_object() && plan.contains("recommendations") && plan["recommendations"].is_array()) {
      for (const nlohmann::json& action : plan["recommendations"]) {
        area.pack_start(*pdiLabel("• " + pdiText(action)), Gtk::PACK_SHRINK);
      }
    }
    // Unlike the actions heading, this one appears only when there is at least one track.
    if (plan.is_object() && plan.contains("recommendedTracks") && plan["recommendedTracks"].is_array() &&
        !plan["recommendedTracks"].empty()) {
      area.pack_start(*pdiLabel(texts.pdiTracks(), "font-weight: bold;"), Gtk::PACK_SHRINK);
      for (const nlohmann::json& track : plan["recommendedTracks"]) {
        auto* tile = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        tile->pack_start(*Gtk::make_managed<Gtk::Image>("accessories-dictionary-symbolic", Gtk::ICON_SIZE_MENU),
                         Gtk::PACK_SHRINK);
        auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
        // An entry that is not an object still gets a tile, with this title and no description.
        std::string title = "Trilha";
        std::string description;
        if (track.is_object()) {
          if (track.contains("title") && !track["title"].is_null()) title = pdiText(track["title"]);
          if (track.contains("description") && !track["description"].is_null()) {
            description = pdiText(track["description"]);
          }
        }
        words->pack_start(*pdiLabel(title, "font-weight: bold;"), Gtk::PACK_SHRINK);
        if (!description.empty()) {
          auto* line = pdiLabel(description, "opacity: 0.7;");
          // Undoes the wrapping set by pdiLabel, so the description stays on one line and is
          // shortened.
          line->set_line_wrap(false);
          ui::ShortenedText::ellipsize(*line);
          words->pack_start(*line, Gtk::PACK_SHRINK);
        }
        tile->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);
        area.pack_start(*tile, Gtk::PACK_SHRINK);
      }
    }
  }
  // Limited to the plan body: show_all() on the whole card would bring back the hidden button or
  // spinner.
  planBody_.show_all();
}

void CollaboratorPdiCard::reload() {
  // The spinner hides the button while a load runs.
  if (session_->loading && session_->started) return;
  start();
}

namespace {

// Holds the session weakly and the loader and id by value, so a load in flight neither depends on
// the card nor keeps an abandoned session alive.
async::Task<void> runPdiLoad(std::weak_ptr<CollaboratorPdiCard::Session> weak, CollaboratorPdiCard::Loader loader,
                             std::string employeeId) {
  CollaboratorPdiCard::Outcome outcome;
  if (!employeeId.empty() && loader) {
    async::Task<CollaboratorPdiCard::Outcome> load = loader(std::move(employeeId));
    outcome = co_await load;
  }
  // An empty id sends nothing: there is no plan to ask for.
  std::shared_ptr<CollaboratorPdiCard::Session> session = weak.lock();
  // Locked only after the load has finished; if the session's last owner has gone, the answer is
  // dropped.
  if (!session) co_return;
  session->loading = false;
  // Both are cleared first, so at most one is set afterwards. A failed reload therefore replaces
  // the earlier plan with the error.
  session->plan.reset();
  session->error.reset();
  if (outcome.kind == CollaboratorPdiCard::Outcome::Kind::Plan) session->plan = std::move(outcome.plan);
  if (outcome.kind == CollaboratorPdiCard::Outcome::Kind::Failed) session->error = std::move(outcome.error);
  // Comes last because listeners redraw at once from the fields written above.
  session->notifyListeners();
}

}  // namespace

// Leaves the old plan in place, which is what lets showPlanArea() keep it on screen during a
// reload.
void CollaboratorPdiCard::start() {
  session_->started = true;
  session_->loading = true;
  session_->error.reset();
  // Without a given loader, the skill-gap state is looked up anew on each start, from where the
  // card sits at that moment.
  Loader loader = loader_ ? loader_ : skillGapLoader(*this);
  session_->notifyListeners();
  // Detached: the session, not this card, receives the answer.
  async::detach(runPdiLoad(session_, std::move(loader), employeeId_));
}

}  // namespace quorlen::app
