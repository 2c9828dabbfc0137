/*
 * Draws an admin's list of tracks and, in its place, the progress report of one chosen track, with
 * buttons to create, edit and delete. One rebuilder draws it all: the provider's loading flag and
 * reportTrack_ decide between spinner, report and list, and changing reportTrack_ has to be
 * followed by marking the body for a rebuild. Rows are built on demand by delegates that look the
 * data up again in the provider by index. Button handlers carry their own copy of the track, and
 * fetches and deletions run as detached tasks that the click does not wait for.
 */
#include "app/console_content/tracks_tab.h"

#include <cmath>

#include <atkmm/object.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include "app/console/console_language.h"
#include "app/console_content/track_editor_sheet.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/controls/app_network_image.h"
#include "app/core/controls/help_tooltip_widget.h"
#include "app/core/controls/web_safe_blur.h"
#include "app/learning/track_provider.h"
#include "platform/text/percentage.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/virtual_list.h"

namespace quorlen::app {
namespace {

constexpr ui::Color kTracksTabGreen(0xFF4CAF50);

// The label is managed, so the container it is packed into owns it. The css argument holds bare
// declarations, as the label selector is wrapped around it here. Text is left-aligned; callers
// that want it centred set xalign again afterwards.
Gtk::Label* tracksTabLabel(const std::string& text, const std::string& css = {}) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  if (!css.empty()) ui::addWidgetCss(*label, "label { " + css + " }");
  return label;
}

// Gives "" for a row that is no object, a missing key or a value that is not a string, so callers
// can chain fallbacks on empty() alone.
std::string tracksRowText(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return "";
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// The frosted card of the tab: blur, white gradient, faint border.
std::unique_ptr<Gtk::Widget> tracksGlassCard(Gtk::Widget& content, int bottom) {
  // The caller owns the blur, which holds the frame and through it the content. The bottom
  // argument is the gap below the card, set as a margin outside the border.
  auto blur = std::make_unique<WebSafeBlur>(10, 16);
  auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  ui::addWidgetCss(
      *frame,
      "box { background-image: linear-gradient(to bottom right, rgba(255,255,255,0.06), "
      "rgba(255,255,255,0.01)); border: 1px solid rgba(255,255,255,0.08); border-radius: 16px; padding: 16px; }");
  frame->pack_start(content, Gtk::PACK_EXPAND_WIDGET);
  blur->add(*frame);
  blur->set_margin_bottom(bottom);
  return blur;
}

// Builds only the question; the deletion is up to whoever awaits the dialog. Cancel closes with
// false and confirm with true, each through its own copy of the handle, so the handlers keep
// working after this function has returned.
std::unique_ptr<Gtk::Widget> tracksConfirmDelete(ui::DialogHandle<bool> handle, const AppLocalizations& texts,
                                                 const std::string& title) {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_border_width(20);
  box->set_size_request(380, -1);
  box->pack_start(*tracksTabLabel(texts.trkDeleteTitle(), "font-weight: bold; font-size: 18px;"), Gtk::PACK_SHRINK);
  auto* text = tracksTabLabel(std::string(texts.trkDeleteBefore()) + "\"" + title + "\"" + texts.trkDeleteAfter());
  text->set_line_wrap(true);
  // A question in a few lines rather than one that spans the window.
  text->set_max_width_chars(60);
  box->pack_start(*text, Gtk::PACK_SHRINK);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  auto* cancel = Gtk::make_managed<Gtk::Button>(texts.modCancel());
  cancel->get_accessible()->set_name(texts.modCancel());
  cancel->signal_clicked().connect([handle] { handle.close(false); });
  auto* confirm = Gtk::make_managed<Gtk::Button>(texts.trkDeleteConfirm());
  confirm->get_accessible()->set_name(texts.trkDeleteConfirm());
  ui::addWidgetCss(*confirm, "button { color: " + ui::inkCss(std::string("#FF5252")) + "; }");
  confirm->signal_clicked().connect([handle] { handle.close(true); });
  buttons->pack_start(*cancel, Gtk::PACK_SHRINK);
  buttons->pack_start(*confirm, Gtk::PACK_SHRINK);
  box->pack_start(*buttons, Gtk::PACK_SHRINK);
  return box;
}

}  // namespace

TracksTab::TracksTab()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), body_([this](ui::Rebuilder& self) { return build(self); }) {
  get_style_context()->add_class("tracks-tab");
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  // During construction the tab has no parent yet, so looking up the provider from this widget
  // waits for the main loop's first idle moment.
  firstLoad_ = Glib::signal_idle().connect([this] {
    if (auto* tracks = ui::StateScope::maybeRead<TrackProvider>(*this)) async::detach(tracks->fetchAdminTracks());
    // Returning false removes the idle handler, so this fetch runs once per tab.
    return false;
  });
}

// The idle callback captures this, so a tab destroyed before the loop went idle must take the
// callback with it.
TracksTab::~TracksTab() { firstLoad_.disconnect(); }

// The completion figure on a card and the badge in a report row both go through here, so a rate
// turns into a percentage the same way in both.
int TracksTab::percent(double rate) { return text::Percentage::of(rate); }

std::unique_ptr<Gtk::Widget> TracksTab::build(ui::Rebuilder& self) {
  AppLocalizations::watch(self);
  // The pointer refers to the list of the previous build, and the spinner, the empty state and the
  // empty report set no new one. Clearing it first keeps it from dangling on those paths.
  rows_ = nullptr;
  auto* tracks = ui::StateScope::maybeRead<TrackProvider>(self);
  // Without a provider there is nothing to watch or show, so an empty box fills the place.
  if (!tracks) return std::make_unique<Gtk::Box>();
  self.watch(*tracks);
  // Loading is tested before the report, so the spinner also covers an open report. reportTrack_
  // is left alone meanwhile, and the report comes back with the first build after loading ends.
  if (tracks->isLoading()) {
    auto spinner = std::make_unique<ActivitySpinner>(32);
    spinner->set_name("tracks_loading");
    spinner->setSpokenName([](const AppLocalizations& texts) { return texts.trkLoading(); });
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->start();
    return spinner;
  }
  if (reportTrack_) return buildReport(*tracks);
  return buildList(*tracks);
}

std::unique_ptr<Gtk::Widget> TracksTab::buildList(TrackProvider& tracks) {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  auto overlay = std::make_unique<Gtk::Overlay>();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto* help = Gtk::make_managed<HelpTooltipWidget>("ai_tracks");
  help->set_halign(Gtk::ALIGN_END);
  help->set_margin_end(16);
  help->set_margin_top(8);
  column->pack_start(*help, Gtk::PACK_SHRINK);
  // The failure and its retry button sit above whatever tracks the provider still holds, so a
  // failed refresh does not hide a list that was loaded earlier.
  if (tracks.adminTracksFailed()) {
    auto* failure = tracksTabLabel(tracks.error(), "color: #F44336;");
    failure->set_line_wrap(true);
    failure->set_name("tracks_load_failed");
    failure->set_margin_start(16);
    column->pack_start(*failure, Gtk::PACK_SHRINK);
    auto* retry = Gtk::make_managed<Gtk::Button>(texts.consoleTryAgain());
    retry->get_accessible()->set_name(texts.consoleTryAgain());
    retry->set_halign(Gtk::ALIGN_START);
    retry->set_margin_start(16);
    retry->signal_clicked().connect([&tracks] { async::detach(tracks.fetchAdminTracks()); });
    column->pack_start(*retry, Gtk::PACK_SHRINK);
  }
  const std::vector<TrackModel>& list = tracks.adminTracks();
  if (list.empty()) {
    // After a failed load an empty list does not mean that there are no tracks, so the invitation
    // to create the first one is left out.
    if (!tracks.adminTracksFailed()) column->pack_start(*buildEmptyState(), Gtk::PACK_EXPAND_WIDGET);
  } else {
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->set_vexpand(true);
    ui::VirtualList::Delegate delegate;
    // The delegate outlives this call, so it keeps a pointer to the provider and reads the list
    // anew for each row instead of holding on to the local reference.
    TrackProvider* holder = &tracks;
    delegate.build = [this, holder](std::size_t index) -> std::unique_ptr<Gtk::Widget> {
      // The row count is fixed when the list is built. If the provider's list has shrunk since, a
      // late request for a row past its end gets a blank box.
      if (index >= holder->adminTracks().size()) return std::make_unique<Gtk::Box>();
      std::unique_ptr<Gtk::Widget> card = buildTrackCard(holder->adminTracks()[index]);
      // GTK widgets start hidden, and this row is made apart from the tree around it, so it is
      // shown here together with its children.
      card->show_all();
      return card;
    };
    auto* cards = Gtk::make_managed<ui::VirtualList>(std::move(delegate), ui::VirtualList::kDefaultMargin, 200);
    cards->set_margin_start(16);
    cards->set_margin_end(16);
    // The margin lies inside the scrolled area, so the last card can be scrolled clear of the
    // create button floating over the bottom corner.
    cards->set_margin_bottom(80);
    cards->setRowCount(list.size());
    // This pointer does not own the list; the widget tree does, and it holds good only until the
    // next build.
    rows_ = cards;
    scroller->add(*cards);
    column->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  }
  overlay->add(*column);
  auto* create = Gtk::make_managed<Gtk::Button>(texts.trkCreate());
  create->set_name("tracks_create");
  create->set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  create->set_always_show_image(true);
  create->get_accessible()->set_name(texts.trkCreate());
  create->set_halign(Gtk::ALIGN_END);
  create->set_valign(Gtk::ALIGN_END);
  create->set_margin_end(16);
  create->set_margin_bottom(16);
  ui::addWidgetCss(*create, "button { border-radius: 16px; padding: 10px 18px; }");
  create->signal_clicked().connect([this] { openEditor(std::nullopt); });
  // The button is laid over the column in each case, so a track can be created from an empty or
  // failed list too.
  overlay->add_overlay(*create);
  return overlay;
}

// Returns a managed widget that the caller has to pack. Its button opens the editor without a
// track, just as the floating one does.
Gtk::Widget* TracksTab::buildEmptyState() {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("accessories-dictionary-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon->set_pixel_size(80);
  box->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* heading = tracksTabLabel(texts.trkEmptyHeading(), "font-weight: bold; font-size: 18px;");
  heading->set_xalign(0.5);
  box->pack_start(*heading, Gtk::PACK_SHRINK);
  auto* line = tracksTabLabel(texts.trkEmptyLine(), "opacity: 0.7;");
  line->set_xalign(0.5);
  box->pack_start(*line, Gtk::PACK_SHRINK);
  auto* first = Gtk::make_managed<Gtk::Button>(texts.trkCreateFirst());
  first->set_name("tracks_create_first");
  first->set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  first->set_always_show_image(true);
  first->get_accessible()->set_name(texts.trkCreateFirst());
  first->set_halign(Gtk::ALIGN_CENTER);
  first->signal_clicked().connect([this] { openEditor(std::nullopt); });
  box->pack_start(*first, Gtk::PACK_SHRINK);
  return box;
}

// The track refers into the provider's list and may be gone once that list changes, so whatever
// has to last beyond this call, above all the click handlers, takes a copy.
std::unique_ptr<Gtk::Widget> TracksTab::buildTrackCard(const TrackModel& track) {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  content->set_name("track_card_" + track.id());
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  // Image and icon both ask for 70 by 70, which keeps the titles of all cards aligned. Only the
  // icon is coloured by state, blue for active and faint white for inactive; with a thumbnail the
  // chip alone tells.
  if (!track.thumbnail().empty()) {
    top->pack_start(*Gtk::make_managed<AppNetworkImage>(track.thumbnail(), 70, 70, "document-open-recent-symbolic", 12),
                    Gtk::PACK_SHRINK);
  } else {
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("document-open-recent-symbolic", Gtk::ICON_SIZE_DIALOG);
    icon->set_size_request(70, 70);
    ui::addWidgetCss(*icon, track.isActive() ? "image { color: #448AFF; }" : "image { color: rgba(255,255,255,0.3); }");
    top->pack_start(*icon, Gtk::PACK_SHRINK);
  }
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* title = tracksTabLabel(track.title(), "font-weight: bold; font-size: 16px;");
  // An ellipsized title can shrink below its natural width, so a long one gives way and the chip
  // at the end of the row keeps its size.
  ui::ShortenedText::ellipsize(*title);
  titleRow->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  auto* chip = tracksTabLabel(track.isActive() ? texts.trkActive() : texts.trkInactive(),
                              track.isActive() ? "color: #4CAF50; background-color: rgba(76,175,80,0.15); "
                                                 "border-radius: 8px; padding: 2px 8px;"
                                               : "color: #9E9E9E; background-color: rgba(158,158,158,0.15); "
                                                 "border-radius: 8px; padding: 2px 8px;");
  titleRow->pack_end(*chip, Gtk::PACK_SHRINK);
  titles->pack_start(*titleRow, Gtk::PACK_SHRINK);
  auto* description = tracksTabLabel(track.description(), "opacity: 0.7;");
  description->set_line_wrap(true);
  // GTK honours the line limit only on a label that both wraps and is ellipsized, so the calls
  // around this one are needed for the cut after two lines.
  description->set_lines(2);
  ui::ShortenedText::ellipsize(*description);
  titles->pack_start(*description, Gtk::PACK_SHRINK);
  top->pack_start(*titles, Gtk::PACK_EXPAND_WIDGET);
  content->pack_start(*top, Gtk::PACK_SHRINK);
  content->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  auto* stats = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* count = tracksTabLabel(std::to_string(track.videos().size()) + texts.trkVideosSuffix());
  count->set_name("track_video_count");
  stats->pack_start(*count, Gtk::PACK_SHRINK);
  stats->pack_start(*tracksTabLabel("+" + std::to_string(track.rewardCoinsBonus()) + " pts", "color: #FFC107;"),
                    Gtk::PACK_SHRINK);
  auto* figures = tracksTabLabel(std::string(texts.trkAdherence()) + std::to_string(track.enrolledCount()) +
                                 texts.trkCompletion() + std::to_string(percent(track.complianceRate())) + "%");
  figures->set_name("track_figures");
  stats->pack_end(*figures, Gtk::PACK_SHRINK);
  content->pack_start(*stats, Gtk::PACK_SHRINK);

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  actions->set_halign(Gtk::ALIGN_END);
  auto* report = Gtk::make_managed<Gtk::Button>(texts.trkReport());
  report->set_name("btn_report_" + track.id());
  report->set_image_from_icon_name("x-office-presentation-symbolic", Gtk::ICON_SIZE_BUTTON);
  report->set_always_show_image(true);
  report->set_relief(Gtk::RELIEF_NONE);
  report->get_accessible()->set_name(texts.trkReport() + std::string(": ") + track.title());
  // The report is fetched and looked up by id. openReport returns at once without one, so the
  // button is disabled rather than left to do nothing.
  report->set_sensitive(!track.id().empty());
  report->signal_clicked().connect([this, track] { openReport(track); });
  auto* edit = Gtk::make_managed<Gtk::Button>();
  edit->set_name("btn_edit_" + track.id());
  edit->set_image_from_icon_name("document-edit-symbolic", Gtk::ICON_SIZE_BUTTON);
  edit->set_tooltip_text(texts.trkEdit());
  edit->get_accessible()->set_name(texts.trkEdit() + std::string(": ") + track.title());
  edit->signal_clicked().connect([this, track] { openEditor(track); });
  auto* remove = Gtk::make_managed<Gtk::Button>();
  remove->set_name("btn_delete_" + track.id());
  remove->set_image_from_icon_name("user-trash-symbolic", Gtk::ICON_SIZE_BUTTON);
  remove->set_tooltip_text(texts.trkDelete());
  remove->get_accessible()->set_name(texts.trkDelete() + std::string(": ") + track.title());
  ui::addWidgetCss(*remove, "button { color: " + ui::inkCss(std::string("#FF5252")) + "; }");
  // Deleting needs an id as well; confirmDelete repeats the test for callers other than this
  // button.
  remove->set_sensitive(!track.id().empty());
  remove->signal_clicked().connect([this, track] { confirmDelete(track); });
  actions->pack_start(*report, Gtk::PACK_SHRINK);
  actions->pack_start(*edit, Gtk::PACK_SHRINK);
  actions->pack_start(*remove, Gtk::PACK_SHRINK);
  content->pack_start(*actions, Gtk::PACK_SHRINK);

  std::unique_ptr<Gtk::Widget> card = tracksGlassCard(*content, 16);
  // The slide-in is started whenever a card is built, so a rebuild of the list starts it again.
  ui::EntranceAnimation::play(*card, {ui::EntranceAnimation::Effect::SlideUp, std::chrono::milliseconds(400),
                                      std::chrono::milliseconds(0), 100});
  return card;
}

// Reads reportTrack_ without testing it, so it may be called only while a track is set, as build()
// makes sure.
std::unique_ptr<Gtk::Widget> TracksTab::buildReport(TrackProvider& tracks) {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  auto column = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  bar->set_border_width(8);
  auto* back = Gtk::make_managed<Gtk::Button>();
  back->set_name("tracks_report_back");
  back->set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back->set_tooltip_text(texts.trkBack());
  back->get_accessible()->set_name(texts.trkBack());
  back->signal_clicked().connect([this] { closeReport(); });
  bar->pack_start(*back, Gtk::PACK_SHRINK);
  auto* title = tracksTabLabel(texts.trkReportTitle() + reportTrack_->title(), "font-weight: bold; font-size: 16px;");
  title->set_name("tracks_report_title");
  ui::ShortenedText::ellipsize(*title);
  bar->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*bar, Gtk::PACK_SHRINK);
  // Copied because the row delegate needs the id later, when closeReport() may already have
  // emptied reportTrack_.
  const std::string trackId = reportTrack_->id();
  const auto& reports = tracks.progressReports();
  auto found = reports.find(trackId);
  // A track without a report entry and one whose report has no rows both count as 0 and show the
  // same message. rows_ stays null in that case.
  const std::size_t count = found == reports.end() ? 0 : found->second.size();
  if (count == 0) {
    auto* empty = tracksTabLabel(texts.trkReportEmpty(), "opacity: 0.7;");
    empty->set_xalign(0.5);
    empty->set_valign(Gtk::ALIGN_CENTER);
    column->pack_start(*empty, Gtk::PACK_EXPAND_WIDGET);
    return column;
  }
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  ui::VirtualList::Delegate delegate;
  TrackProvider* holder = &tracks;
  // The report is searched for again on each call, because a new fetch may have replaced or
  // shortened the rows that were counted above. A row no longer there becomes a blank box.
  delegate.build = [this, holder, trackId](std::size_t index) -> std::unique_ptr<Gtk::Widget> {
    const auto& all = holder->progressReports();
    auto rows = all.find(trackId);
    if (rows == all.end() || index >= rows->second.size()) return std::make_unique<Gtk::Box>();
    std::unique_ptr<Gtk::Widget> row = buildReportRow(rows->second[index]);
    row->show_all();
    return row;
  };
  auto* list = Gtk::make_managed<ui::VirtualList>(std::move(delegate), ui::VirtualList::kDefaultMargin, 96);
  list->set_margin_start(16);
  list->set_margin_end(16);
  list->setRowCount(count);
  rows_ = list;
  scroller->add(*list);
  column->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  return column;
}

std::unique_ptr<Gtk::Widget> TracksTab::buildReportRow(const nlohmann::json& row) {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  // This has to be a named local: user below is a reference bound either to the row's own object
  // or to this one, so it must live as long as user is read.
  const nlohmann::json empty = nlohmann::json::object();
  const nlohmann::json& user =
      row.is_object() && row.contains("userId") && row["userId"].is_object() ? row["userId"] : empty;
  // The full name is tried first, then the username, then a generic word, so the row and its
  // progress bar have a name to show and speak.
  std::string name = tracksRowText(user, "fullName");
  if (name.empty()) name = tracksRowText(user, "username");
  if (name.empty()) name = "Colaborador";
  std::string department = tracksRowText(user, "department");
  if (department.empty()) department = "Não Definido";
  double rate = 0;
  // A missing or non-numeric rate stays 0, which draws an empty bar.
  if (row.is_object() && row.contains("progressRate") && row["progressRate"].is_number()) {
    rate = row["progressRate"].get<double>();
  }
  // The flag is read apart from the rate, and a missing one means not completed. A row flagged
  // complete with a rate of 0.9 gets the green badge with the word, over a bar filled to nine
  // tenths.
  const bool completed = row.is_object() && row.value("isFullyCompleted", false) == true;
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* who = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  who->pack_start(*tracksTabLabel(name, "font-weight: bold;"), Gtk::PACK_SHRINK);
  who->pack_start(*tracksTabLabel(texts.trkDept() + department + " • " + tracksRowText(user, "email"),
                                  "font-size: 12px; opacity: 0.7;"),
                  Gtk::PACK_SHRINK);
  line->pack_start(*who, Gtk::PACK_EXPAND_WIDGET);
  auto* badge = tracksTabLabel(completed ? std::string(texts.trkCompleted()) : std::to_string(percent(rate)) + "%",
                               completed ? "color: #4CAF50; background-color: rgba(76,175,80,0.15); "
                                           "border-radius: 8px; padding: 2px 8px;"
                                         : "color: #FFC107; background-color: rgba(255,193,7,0.15); "
                                           "border-radius: 8px; padding: 2px 8px;");
  badge->set_name("report_badge");
  badge->set_valign(Gtk::ALIGN_CENTER);
  line->pack_end(*badge, Gtk::PACK_SHRINK);
  content->pack_start(*line, Gtk::PACK_SHRINK);
  auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
  // A progress bar takes fractions from 0 to 1, so 1.2 is drawn as full and -0.1 as empty.
  bar->set_fraction(std::clamp(rate, 0.0, 1.0));
  // The bar shows no text of its own, so it carries the person's name for screen readers.
  bar->get_accessible()->set_name(name);
  ui::addWidgetCss(*bar, std::string("progress { min-height: 4px; border-radius: 2px; background-color: ") +
                             (completed ? "#4CAF50" : "#FFC107") +
                             "; } trough { min-height: 4px; border-radius: 2px; "
                             "background-color: rgba(255,255,255,0.1); }");
  content->pack_start(*bar, Gtk::PACK_SHRINK);
  return tracksGlassCard(*content, 12);
}

void TracksTab::openReport(const TrackModel& track) {
  if (track.id().empty()) return;
  if (auto* tracks = ui::StateScope::maybeRead<TrackProvider>(*this)) {
    async::detach(tracks->fetchTrackProgressReport(track.id()));
  }
  // The tab keeps its own copy, so the report's title and id do not depend on the provider's list.
  // It is set before the rebuild is requested, since build() chooses the view by it.
  reportTrack_ = track;
  body_.markNeedsBuild();
}

void TracksTab::closeReport() {
  // Only the choice of view is dropped; the rows already fetched stay with the provider.
  reportTrack_.reset();
  body_.markNeedsBuild();
}

// Without a track the editor starts a new one. Nothing is awaited here, as the sheet carries out
// the save itself.
void TracksTab::openEditor(std::optional<TrackModel> track) { TrackEditorSheet::open(*this, std::move(track)); }

void TracksTab::confirmDelete(const TrackModel& track) {
  if (track.id().empty()) return;
  // Shared ownership keeps the provider alive through the question and the request, even if the
  // tab goes away in between.
  std::shared_ptr<TrackProvider> tracks = ui::StateScope::maybeShare<TrackProvider>(*this);
  if (!tracks) return;
  const AppLocalizations* texts = &ConsoleLanguage::of(*this);
  // The title is copied into the builder, because the track reference need not last until the
  // dialog is built.
  ui::DialogBuilder<bool> dialog = [texts, title = track.title()](ui::DialogHandle<bool> handle) {
    return tracksConfirmDelete(std::move(handle), *texts, title);
  };
  // The lambda captures nothing on purpose: captures live in the lambda object, which is gone when
  // this method returns, while parameters taken by value move into the coroutine's frame and
  // survive each co_await.
  auto run = [](TracksTab* self, async::LifetimeToken::Weak alive, std::shared_ptr<TrackProvider> holder,
                ui::DialogBuilder<bool> builder, std::string id, std::string done) -> async::Task<void> {
    // The messenger is looked up before the first suspension, while the tab surely exists. After
    // the co_await below, self is not touched again.
    ui::Messenger* messenger = ui::Messenger::of(*self);
    async::Task<std::optional<bool>> asking = ui::showDialog<bool>(*self, std::move(builder));
    std::optional<bool> answer = co_await asking;
    // A confirmed delete is sent, even if the console rebuilt meanwhile.
    if (answer != std::optional<bool>(true)) co_return;
    async::Task<bool> deleting = holder->deleteTrack(std::move(id));
    const bool ok = co_await deleting;
    // The message needs a successful delete, a tab that still exists and a messenger that was
    // found; otherwise the task ends silently.
    if (ok && alive.alive() && messenger) messenger->showSnackBar(ui::SnackBar{done, kTracksTabGreen});
  };
  // The success text is fetched now and handed over as a string, so it stays in the language that
  // was current when the question was asked.
  async::detach(run(this, lifetime_.weak(), tracks, std::move(dialog), track.id(), texts->trkDeleted()));
}

}  // namespace quorlen::app
