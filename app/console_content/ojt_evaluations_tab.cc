/*
 * Lists the practical evaluations still to be signed off and sends the manager's decision for
 * each. An idle call after construction asks the shared TrackProvider to fetch; build() watches
 * that provider and draws a spinner, a failure, an all-done note or the cards from its current
 * state. A card's button opens the evaluation dialog, and a detached coroutine carries the verdict
 * to the provider and reports the outcome in a snack bar. The tab keeps no list of its own. The
 * coroutine may outlive the tab, so it checks the lifetime token before it reports.
 */
#include "app/console_content/ojt_evaluations_tab.h"

#include <atk/atk.h>
#include <atkmm/object.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/console/console_language.h"
#include "app/console_content/ojt_evaluation_dialog.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/controls/help_tooltip_widget.h"
#include "app/learning/track_provider.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/pull_to_refresh.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {

constexpr ui::Color kOjtGreen(0xFF4CAF50);
constexpr ui::Color kOjtRed(0xFFF44336);
constexpr ui::Color kOjtAccent(0xFFE040FB);

// Gives an empty string for a missing key, a null or a value of another type, so callers need only
// one test before they fall back. The type is checked first because get<std::string>() throws on
// anything but a string.
std::string ojtText(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return "";
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// "userId" and "trackId" come expanded; a bare id reads as an empty object.
const nlohmann::json& ojtObject(const nlohmann::json& record, const char* key) {
  static const nlohmann::json empty = nlohmann::json::object();
  if (!record.is_object()) return empty;
  auto found = record.find(key);
  return found != record.end() && found->is_object() ? *found : empty;
}

// Takes bare declarations and wraps them in a label rule. Lines don't wrap unless the caller turns
// that on, as the subtitle and the failure text do.
Gtk::Label* ojtLabel(const std::string& text, const std::string& css = {}) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  if (!css.empty()) ui::addWidgetCss(*label, "label { " + css + " }");
  return label;
}

// Sets one key both as the widget's name and as its accessible id, so a control can be found by
// either.
void keyOjtTabControl(Gtk::Widget& widget, const std::string& key) {
  widget.set_name(key);
  atk_object_set_accessible_id(widget.get_accessible()->gobj(), key.c_str());
}

}  // namespace

OjtEvaluationsTab::OjtEvaluationsTab()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), body_([this](ui::Rebuilder& self) { return build(self); }) {
  get_style_context()->add_class("ojt-evaluations-tab");
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  // Puts the lookup and the fetch off until the constructor has returned, when the tab can have a
  // parent to look up from. Returning false makes it run once.
  firstLoad_ = Glib::signal_idle().connect([this] {
    if (auto* tracks = ui::StateScope::maybeRead<TrackProvider>(*this)) async::detach(tracks->fetchPendingSignoffs());
    return false;
  });
}

// If the tab goes before the idle call has run, that call would use a destroyed object.
// Disconnecting after it has run does nothing.
OjtEvaluationsTab::~OjtEvaluationsTab() { firstLoad_.disconnect(); }

// Runs again when the language or the provider changes and makes the whole content anew, so
// nothing built here may be kept across a rebuild.
std::unique_ptr<Gtk::Widget> OjtEvaluationsTab::build(ui::Rebuilder& self) {
  const AppLocalizations& texts = AppLocalizations::watch(self);
  auto* tracks = ui::StateScope::maybeRead<TrackProvider>(self);
  // Without a provider above the tab there is nothing to watch or show, and an empty box stands
  // in.
  if (!tracks) return std::make_unique<Gtk::Box>();
  self.watch(*tracks);
  const std::vector<nlohmann::json>& pending = tracks->pendingSignoffs();
  // The spinner takes the page only while there is nothing to show. With three cards on screen, a
  // refresh leaves them in place until the provider changes its list.
  if (tracks->isLoading() && pending.empty()) {
    auto spinner = std::make_unique<ActivitySpinner>(32);
    spinner->setColor(kOjtAccent);
    spinner->get_accessible()->set_name(texts.ojtTitle());
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->start();
    return spinner;
  }
  // The pull returns the fetch's own task, so the widget can follow it to its end. This lambda and
  // the retry button's hold a bare pointer, so the provider must outlive the widgets built here.
  auto pull =
      std::make_unique<ui::PullToRefresh>([tracks] { return tracks->fetchPendingSignoffs(); }, texts.ojtTitle());
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_border_width(16);
  column->pack_start(*buildHeader(*tracks), Gtk::PACK_SHRINK);
  column->pack_start(*Gtk::make_managed<Gtk::Box>(), Gtk::PACK_SHRINK);
  // Tested before the empty list, because a failed first load leaves the list empty too. Records
  // kept from an earlier load still appear below the failure, as the card loop runs in each of
  // these cases.
  if (tracks->pendingSignoffsFailed()) {
    auto* failure = ojtLabel(tracks->error(), "color: #F44336;");
    failure->set_line_wrap(true);
    failure->set_name("ojt_load_failed");
    column->pack_start(*failure, Gtk::PACK_SHRINK);
    auto* retry = Gtk::make_managed<Gtk::Button>(texts.consoleTryAgain());
    retry->get_accessible()->set_name(texts.consoleTryAgain());
    retry->set_halign(Gtk::ALIGN_START);
    retry->signal_clicked().connect([tracks] { async::detach(tracks->fetchPendingSignoffs()); });
    column->pack_start(*retry, Gtk::PACK_SHRINK);
  } else if (pending.empty()) {
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("emblem-ok-symbolic", Gtk::ICON_SIZE_DIALOG);
    icon->set_pixel_size(64);
    icon->set_margin_top(32);
    ui::addWidgetCss(*icon, "image { color: #4CAF50; }");
    column->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* heading = ojtLabel(texts.ojtAllDone(), "font-weight: bold; font-size: 18px;");
    heading->set_halign(Gtk::ALIGN_CENTER);
    column->pack_start(*heading, Gtk::PACK_SHRINK);
    auto* line = ojtLabel(texts.ojtAllDoneLine(), "opacity: 0.7;");
    line->set_halign(Gtk::ALIGN_CENTER);
    column->pack_start(*line, Gtk::PACK_SHRINK);
  }
  for (const nlohmann::json& record : pending) column->pack_start(*buildCard(record), Gtk::PACK_SHRINK);
  pull->scroller().add(*column);
  return pull;
}

// Reads the language without watching it, which is enough because build() watches it and calls
// this again after a change.
Gtk::Widget* OjtEvaluationsTab::buildHeader(TrackProvider& tracks) {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  titleRow->pack_start(*ojtLabel(texts.ojtTitle(), "font-weight: bold; font-size: 20px;"), Gtk::PACK_SHRINK);
  titleRow->pack_start(*Gtk::make_managed<HelpTooltipWidget>("ojt"), Gtk::PACK_SHRINK);
  text->pack_start(*titleRow, Gtk::PACK_SHRINK);
  auto* subtitle = ojtLabel(texts.ojtSubtitle(), "opacity: 0.7;");
  subtitle->set_line_wrap(true);
  text->pack_start(*subtitle, Gtk::PACK_SHRINK);
  header->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  // The count comes from the same list as the cards, so the two agree within one build.
  auto* counter = ojtLabel(std::to_string(tracks.pendingSignoffs().size()) + texts.ojtPendingSuffix(),
                           "font-weight: bold; color: " + ui::inkCss(kOjtAccent) + "; background-color: " +
                               kOjtAccent.withOpacity(0.15).css() + "; border-radius: 12px; padding: 6px 12px;");
  counter->set_name("ojt_pending_count");
  counter->set_valign(Gtk::ALIGN_CENTER);
  header->pack_end(*counter, Gtk::PACK_SHRINK);
  return header;
}

// Replaces missing fields with fixed words. A record whose "userId" is a bare id shows
// "Colaborador", "Geral" and "N/A", and one without a track title shows "Trilha". The user object
// is a reference into the record or to a shared empty object, so it is used only during this call.
Gtk::Widget* OjtEvaluationsTab::buildCard(const nlohmann::json& record) {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  const std::string id = ojtText(record, "_id");
  const nlohmann::json& user = ojtObject(record, "userId");
  std::string name = ojtText(user, "fullName");
  // The login name stands in only when the full name is missing or empty.
  if (name.empty()) name = ojtText(user, "username");
  if (name.empty()) name = "Colaborador";
  std::string sector = ojtText(user, "department");
  if (sector.empty()) sector = "Geral";
  std::string region = ojtText(user, "region");
  if (region.empty()) region = "N/A";
  std::string track = ojtText(ojtObject(record, "trackId"), "title");
  if (track.empty()) track = "Trilha";

  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  // The record's id makes the key unique to the card: id "a1" gives "ojt_card_a1", and
  // "btn_evaluate_a1" for its button.
  keyOjtTabControl(*card, "ojt_card_" + id);
  card->get_accessible()->set_name(name + " — " + track);
  // The theme's card: a white tint of its own vanished in the light scheme.
  card->get_style_context()->add_class("card");
  ui::addWidgetCss(*card, "box { border-radius: 12px; padding: 14px; }");
  auto* left = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  left->pack_start(*ojtLabel(name, "font-weight: bold;"), Gtk::PACK_SHRINK);
  auto* trackRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("x-office-document-symbolic", Gtk::ICON_SIZE_MENU);
  trackRow->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* trackLabel = ojtLabel(track);
  ui::ShortenedText::ellipsize(*trackLabel);
  trackRow->pack_start(*trackLabel, Gtk::PACK_EXPAND_WIDGET);
  left->pack_start(*trackRow, Gtk::PACK_SHRINK);
  auto* chips = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  for (const std::string& chip : {sector, region}) {
    chips->pack_start(*ojtLabel(chip,
                                "font-size: 11px; background-color: alpha(@on_surface, 0.08); "
                                "border-radius: 8px; padding: 2px 8px;"),
                      Gtk::PACK_SHRINK);
  }
  left->pack_start(*chips, Gtk::PACK_SHRINK);
  card->pack_start(*left, Gtk::PACK_EXPAND_WIDGET);
  auto* evaluate = Gtk::make_managed<Gtk::Button>(texts.ojtEvaluate());
  keyOjtTabControl(*evaluate, "btn_evaluate_" + id);
  // The visible label is the same on each card, so the accessible name adds the learner's name to
  // tell the buttons apart.
  evaluate->get_accessible()->set_name(texts.ojtEvaluate() + std::string(": ") + name);
  evaluate->set_valign(Gtk::ALIGN_CENTER);
  // A record without an id could only be refused by the backend.
  evaluate->set_sensitive(!id.empty());
  // The handler copies the strings rather than referring to the record, which belongs to the
  // provider's list and may be gone after the next fetch.
  evaluate->signal_clicked().connect([this, id, name, track] { showEvaluationDialog(id, name, track); });
  card->pack_end(*evaluate, Gtk::PACK_SHRINK);
  return card;
}

// Public, so it tests the id itself and doesn't rely on the disabled button. An empty id or a
// missing provider ends the call without a dialog.
void OjtEvaluationsTab::showEvaluationDialog(std::string recordId, std::string learner, std::string track) {
  if (recordId.empty()) return;
  // Takes a share of the provider, not a borrowed pointer as build() does, since the coroutine
  // needs it after the dialog closes, perhaps without the tab.
  std::shared_ptr<TrackProvider> tracks = ui::StateScope::maybeShare<TrackProvider>(*this);
  if (!tracks) return;
  // The lambda captures nothing on purpose. A coroutine's captures stay in the lambda object,
  // which is destroyed when this method returns, while its parameters are kept in the coroutine's
  // own frame.
  auto run = [](OjtEvaluationsTab* self, async::LifetimeToken::Weak alive, std::shared_ptr<TrackProvider> holder,
                std::string id, std::string name, std::string title) -> async::Task<void> {
    // All that depends on the tab is read before the first wait. Afterwards self may point to a
    // destroyed tab and isn't used again.
    ui::Messenger* messenger = ui::Messenger::of(*self);
    const std::string failed = ConsoleLanguage::of(*self).ojtFailed();
    async::Task<std::optional<OjtEvaluationDialog::Verdict>> asking =
        OjtEvaluationDialog::ask(*self, std::move(name), std::move(title));
    std::optional<OjtEvaluationDialog::Verdict> verdict = co_await asking;
    // A verdict given is sent, even if the console rebuilt meanwhile.
    if (!verdict) co_return;
    const bool approved = verdict->approved;
    // Sent without asking the lifetime token, because the provider share is all the call needs.
    async::Task<bool> signing = holder->submitManagerSignoff(std::move(id), approved, verdict->notes);
    const bool ok = co_await signing;
    // By now the decision has been sent; a closed tab or a missing messenger only drops the
    // message.
    if (!alive.alive() || !messenger) co_return;
    // A failure shows the same text for an approval and a rejection. A rejection that was recorded
    // appears in green, since the colour tells whether the call worked and not what was decided.
    if (!ok) {
      messenger->showSnackBar(ui::SnackBar{failed, kOjtRed});
    } else if (approved) {
      messenger->showSnackBar(ui::SnackBar{
          "Homologação registrada com sucesso! Certificado Digital emitido para o colaborador.", kOjtGreen});
    } else {
      messenger->showSnackBar(
          ui::SnackBar{"Homologação prática reprovada. Colaborador notificado para novo alinhamento.", kOjtGreen});
    }
  };
  // The token is a member of the tab, so the weak handle reports the tab's end to the coroutine.
  async::detach(run(this, lifetime_.weak(), tracks, std::move(recordId), std::move(learner), std::move(track)));
}

}  // namespace quorlen::app
