/*
 * Shows who has watched which video, how far and with what certificate, as a table with a text
 * search and two filters. fetchReport() loads the rows in a coroutine and stores them with their
 * lower-cased search keys; applyFilters() turns them into shown_, a list of row indexes, and
 * showResults() draws from that list. rows_, keys_ and shown_ belong together: after new rows the
 * keys must match them by position, and shown_ must be made again before anything is drawn. A
 * language change refills the texts and boxes and redraws without loading.
 */
#include "app/console_content/poa_report_tab.h"

#include <exception>
#include <set>
#include <utility>

#include <glib.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include "app/console/console_language.h"
#include "app/core/controls/help_tooltip_widget.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/feed/poa_service.h"
#include "platform/log/log.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/virtual_list.h"

namespace quorlen::app {
namespace {

// Headings and cells share this width, which is what lines the columns up, as each row is a
// separate box.
constexpr int kPoaCellWidth = 170;
// Id of the all-sectors item. Department names are used as ids in the same box, so a plain word
// such as "all" could clash with a real department.
constexpr const char* kPoaAllId = "\x1F";

// Unlike the label helpers that wrap declarations, this one takes a complete rule, selector and
// braces included.
Gtk::Label* poaLabel(const std::string& text, const std::string& css = "") {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  ui::ShortenedText::ellipsize(*label);
  if (!css.empty()) ui::addWidgetCss(*label, css);
  return label;
}

}  // namespace

// ---- Rows and filters ------------------------------------------------------------

std::string PoaReportTab::lowered(const std::string& text) {
  // Row keys and the search text both go through this function, so a plain byte search finds a
  // match whatever the letter case.
  gchar* down = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string result = down ? down : "";
  g_free(down);
  return result;
}

// Entry i belongs to row i. Lowering once per load saves doing it for each row at every key press.
std::vector<PoaReportTab::SearchKey> PoaReportTab::searchKeysOf(const std::vector<PoaReportModel>& rows) {
  std::vector<SearchKey> keys;
  keys.reserve(rows.size());
  for (const PoaReportModel& row : rows) keys.push_back({lowered(row.username()), lowered(row.videoTitle())});
  return keys;
}

// Returns the indexes of the passing rows in their original order, without copying rows. Filters
// that are set must all hold, and an unset one lets each row through. The query must already be
// lower-cased, as the keys are.
std::vector<std::size_t> PoaReportTab::filter(const std::vector<PoaReportModel>& rows,
                                              const std::vector<SearchKey>& keys, const Filters& filters) {
  std::vector<std::size_t> passing;
  // Stops at the shorter list, so a row without a key is never read.
  for (std::size_t i = 0; i < rows.size() && i < keys.size(); ++i) {
    const PoaReportModel& row = rows[i];
    if (filters.certified && *filters.certified != row.certified()) continue;
    // Compares optionals: a row without a department differs from any chosen one and is left out.
    if (filters.department && row.department() != filters.department) continue;
    // A match anywhere in either text is enough: "ana" finds the user "Mariana". The row is
    // dropped only if both searches fail.
    if (!filters.query.empty() && keys[i].username.find(filters.query) == std::string::npos &&
        keys[i].videoTitle.find(filters.query) == std::string::npos) {
      continue;
    }
    passing.push_back(i);
  }
  return passing;
}

// Keeps the order of first appearance; the set only tells whether a name was met before. Empty
// names are skipped, since the sector box reads an empty id as no filter.
std::vector<std::string> PoaReportTab::departmentsOf(const std::vector<PoaReportModel>& rows) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const PoaReportModel& row : rows) {
    if (!row.department() || row.department()->empty()) continue;
    if (seen.insert(*row.department()).second) names.push_back(*row.department());
  }
  return names;
}

// Writes a decimal point whatever the locale: 66.67 becomes "66.7%".
std::string PoaReportTab::progressText(double percentage) {
  char text[G_ASCII_DTOSTR_BUF_SIZE];
  g_ascii_formatd(text, sizeof text, "%.1f", percentage);
  return std::string(text) + "%";
}

// Gives the day in UTC, not local time: 23:30 on 1 May at UTC-3 is shown as 02/05.
std::string PoaReportTab::certificateDate(const DateTime& when) {
  // Rounds down also for times before 1970, where a plain cast would round towards zero.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
  GDateTime* utc = g_date_time_new_from_unix_utc(seconds);
  // GLib returns null for a time outside the years it can represent.
  if (!utc) return "-";
  gchar* text = g_date_time_format(utc, "%d/%m/%Y");
  std::string date = text ? text : "-";
  g_free(text);
  g_date_time_unref(utc);
  return date;
}

// ---- The view --------------------------------------------------------------------

PoaReportTab::PoaReportTab() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  // The widgets that change later are members; the boxes that only arrange them are managed and
  // belong to their parents.
  content_.set_border_width(16);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  title_.set_xalign(0);
  ui::ShortenedText::ellipsize(title_);
  ui::addWidgetCss(title_, "label { font-weight: bold; font-size: larger; }");
  titleRow->pack_start(title_, Gtk::PACK_SHRINK);
  titleRow->pack_start(*Gtk::make_managed<HelpTooltipWidget>("compliance"), Gtk::PACK_SHRINK);
  titles->pack_start(*titleRow, Gtk::PACK_SHRINK);
  subtitle_.set_xalign(0);
  subtitle_.set_line_wrap(true);
  titles->pack_start(subtitle_, Gtk::PACK_SHRINK);
  header->pack_start(*titles, Gtk::PACK_EXPAND_WIDGET);
  refresh_.set_image_from_icon_name("view-refresh-symbolic");
  refresh_.signal_clicked().connect([this] { fetchReport(); });
  header->pack_end(refresh_, Gtk::PACK_SHRINK);
  content_.pack_start(*header, Gtk::PACK_SHRINK);

  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  search_.set_size_request(220, 40);
  search_.set_icon_from_icon_name("system-search-symbolic");
  search_.signal_changed().connect([this] {
    // Typing filters the rows already loaded and starts no new fetch.
    filters_.query = lowered(search_.get_text().raw());
    applyFilters();
  });
  bar->pack_start(search_, Gtk::PACK_SHRINK);
  sector_.set_size_request(-1, 40);
  sector_.signal_changed().connect([this] {
    // fillSectors() changes the active item as it refills the box, and those changes are not the
    // user's choice.
    if (fillingSectors_) return;
    const std::string id = sector_.get_active_id().raw();
    // The all-sectors item and an empty id, which means no active item, both clear the filter.
    filters_.department = id == kPoaAllId || id.empty() ? std::nullopt : std::optional<std::string>(id);
    applyFilters();
  });
  bar->pack_start(sector_, Gtk::PACK_SHRINK);
  status_.set_size_request(-1, 40);
  status_.signal_changed().connect([this] {
    const std::string id = status_.get_active_id().raw();
    // Three outcomes: true for certified, false for pending, and unset for "all" or no active
    // item.
    filters_.certified = id == "certified" ? std::optional<bool>(true)
                         : id == "pending" ? std::optional<bool>(false)
                                           : std::nullopt;
    applyFilters();
  });
  bar->pack_start(status_, Gtk::PACK_SHRINK);
  content_.pack_start(*bar, Gtk::PACK_SHRINK);

  failureText_.set_xalign(0);
  ui::addWidgetCss(failureText_, "label { color: #D32F2F; }");
  failure_.pack_start(failureText_, Gtk::PACK_SHRINK);
  retry_.signal_clicked().connect([this] { fetchReport(); });
  failure_.pack_start(retry_, Gtk::PACK_SHRINK);
  content_.pack_start(failure_, Gtk::PACK_SHRINK);
  content_.pack_start(results_, Gtk::PACK_EXPAND_WIDGET);

  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->start();
  // The spinner and the content share a stack, so switching between them keeps the search text and
  // the filters.
  stack_.add(*spinner, "loading");
  stack_.add(content_, "content");
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
  // Comes before fetchReport() because a GtkStack switches only to a child that is visible. It
  // also shows the failure row, which showResults() then hides or keeps according to failed_.
  show_all();
  // Placed after the widgets and handlers above, since applyTexts() fills both boxes and draws the
  // results.
  LocalizationScope::applyTexts(*this, [this](const AppLocalizations&) { applyTexts(); });
  fetchReport();
}

PoaReportTab::~PoaReportTab() = default;

void PoaReportTab::applyTexts() {
  const AppLocalizations& l10n = ConsoleLanguage::of(*this);
  title_.set_text(l10n.poaReportTitle());
  subtitle_.set_text(l10n.poaReportSubtitle());
  refresh_.set_tooltip_text(l10n.poaReportRefresh());
  refresh_.get_accessible()->set_name(l10n.poaReportRefresh());
  search_.set_placeholder_text(l10n.poaReportSearchHint());
  search_.get_accessible()->set_name(l10n.poaReportSearchHint());
  sector_.get_accessible()->set_name(l10n.poaReportSectorsHint());
  status_.get_accessible()->set_name(l10n.poaReportStatusHint());
  failureText_.set_text(l10n.poaLoadFailed());
  retry_.set_label(l10n.consoleTryAgain());
  // Clearing the items loses the active one, so its id is read first and set again after the
  // refill. On the first run there is none and "all" is taken. The ids don't depend on the
  // language, only the labels do.
  const std::string status = status_.get_active_id().raw();
  status_.remove_all();
  status_.append("all", l10n.poaReportAllStatuses());
  status_.append("certified", l10n.poaReportCertified());
  status_.append("pending", l10n.poaReportPendingFilter());
  status_.set_active_id(status.empty() ? "all" : status);
  // The all-sectors item is translated too, so the box is refilled even though the departments are
  // the same.
  fillSectors();
  // The headings, the pending mark and the no-match line are built with the current texts, so the
  // results are drawn afresh.
  showResults();
}

// Used by the first load, the refresh button and the retry button. The filters stay as they are
// and are applied to the new rows.
void PoaReportTab::fetchReport() {
  loading_ = true;
  stack_.set_visible_child("loading");
  // Numbers the loads so that only the newest may change the view. If load 4 answers after load 5
  // has started, its number no longer matches and its report is dropped.
  const std::uint64_t load = ++latestLoad_;
  // Captures nothing, since the lambda object is gone when this method returns; the parameters
  // live on in the coroutine's frame.
  auto run = [](PoaReportTab* view, std::uint64_t load, async::LifetimeToken::Weak alive) -> async::Task<void> {
    std::shared_ptr<services::PoaService> service = sl().get<services::PoaService>();
    async::Task<services::PoaService::Report> reading = service->getPoaReport();
    services::PoaService::Report report = co_await reading;
    // The token is asked first, because the load number is read through view, which may be
    // destroyed by now.
    if (!alive.alive() || load != view->latestLoad_) co_return;
    try {
      if (report.failed) {
        // The old rows and keys are left alone, so a failed refresh shows the failure line above
        // the last good table.
        view->failed_ = true;
      } else {
        view->failed_ = false;
        // The keys are made before the rows are moved away. If making them throws, rows_ and keys_
        // are both still the old pair and stay matched.
        view->keys_ = searchKeysOf(report.rows);
        view->rows_ = std::move(report.rows);
      }
    } catch (const std::exception& e) {
      log::debug(std::string("Error fetching PoA report: ") + e.what());
      view->failed_ = true;
    }
    view->loading_ = false;
    view->fillSectors();
    // shown_ still holds indexes into the old rows here; this replaces them before the list asks
    // for a row.
    view->applyFilters();
    view->stack_.set_visible_child("content");
  };
  tasks_.spawn(run(this, load, lifetime_.weak()));
}

// Rebuilds the sector box from the loaded rows without changing the chosen filter.
void PoaReportTab::fillSectors() {
  const AppLocalizations& l10n = ConsoleLanguage::of(*this);
  // Clearing the box and setting the active id emit changed. Without this flag the handler would
  // see an empty id and drop the chosen department.
  fillingSectors_ = true;
  sector_.remove_all();
  sector_.append(kPoaAllId, l10n.poaReportAllSectors());
  bool present = false;
  for (const std::string& name : departmentsOf(rows_)) {
    sector_.append(name, name);
    present = present || (filters_.department && name == *filters_.department);
  }
  // A sector that vanished with a reload stays chosen, as an item of its own.
  if (filters_.department && !present) sector_.append(*filters_.department, *filters_.department);
  // The id exists by now, as a department from the rows or as the item added above, so the box and
  // the filter show the same choice.
  sector_.set_active_id(filters_.department ? *filters_.department : kPoaAllId);
  fillingSectors_ = false;
}

// Call this after any change to the rows or the filters; showResults() alone would draw the old
// selection.
void PoaReportTab::applyFilters() {
  shown_ = filter(rows_, keys_, filters_);
  showResults();
}

void PoaReportTab::showResults() {
  failure_.set_visible(failed_);
  // The old list is destroyed together with the old results below, so the pointer is cleared
  // first.
  list_ = nullptr;
  // The widget is owned by shownResults_ and not by the container, so it is taken out of the box
  // before it is destroyed.
  if (shownResults_) results_.remove(*shownResults_);
  shownResults_.reset();
  const AppLocalizations& l10n = ConsoleLanguage::of(*this);
  if (shown_.empty()) {
    // A failed read with nothing kept shows only the failure line.
    if (failed_ && rows_.empty()) return;
    // Reached when filters exclude all rows, and also when there are no rows without a failure.
    auto none = std::make_unique<Gtk::Label>(l10n.poaReportNoMatch());
    none->set_halign(Gtk::ALIGN_CENTER);
    none->set_valign(Gtk::ALIGN_CENTER);
    none->show();
    results_.pack_start(*none, Gtk::PACK_EXPAND_WIDGET);
    shownResults_ = std::move(none);
    return;
  }
  auto scroller = std::make_unique<Gtk::ScrolledWindow>();
  // Six cells of 170 and five gaps of 8 need at least 1060 pixels, so a narrow window scrolls
  // sideways. The headings sit inside the scrolled table and move with their columns.
  scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  auto* table = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* headings = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  for (const char* title : {l10n.poaReportColCollaborator(), l10n.poaReportColVideo(), l10n.poaReportColSector(),
                            l10n.poaReportColProgress(), l10n.poaReportColWatched(), l10n.poaReportColCertificate()}) {
    Gtk::Label* cell = poaLabel(title, "label { font-weight: bold; color: #448AFF; }");
    cell->set_size_request(kPoaCellWidth, -1);
    headings->pack_start(*cell, Gtk::PACK_SHRINK);
  }
  table->pack_start(*headings, Gtk::PACK_SHRINK);
  ui::VirtualList::Delegate delegate;
  // Builds one row when the list asks for it, so it reads the members at that time and not when
  // the delegate is made. The index counts shown rows: with shown_ holding 2 and 5, index 1 gives
  // row 5.
  delegate.build = [this](std::size_t index) -> std::unique_ptr<Gtk::Widget> {
    const AppLocalizations& texts = ConsoleLanguage::of(*this);
    const PoaReportModel& row = rows_[shown_[index]];
    auto line = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto add = [&](Gtk::Widget* cell) {
      // Sets a common height as well as the width, so that rows with one-line cells and the
      // two-line name cell keep an even grid.
      cell->set_size_request(kPoaCellWidth, 40);
      line->pack_start(*cell, Gtk::PACK_SHRINK);
    };
    auto* who = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    who->pack_start(*poaLabel(row.username(), "label { font-weight: bold; }"), Gtk::PACK_SHRINK);
    who->pack_start(*poaLabel(row.email(), "label { font-size: small; opacity: 0.6; }"), Gtk::PACK_SHRINK);
    add(who);
    add(poaLabel(row.videoTitle()));
    add(poaLabel(row.department() ? *row.department() : "N/A"));
    add(poaLabel(progressText(row.watchedPercentage())));
    add(poaLabel(std::to_string(row.totalWatchTimeSeconds()) + "s"));
    auto* certificate = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    if (row.certified()) {
      certificate->pack_start(*Gtk::make_managed<Gtk::Image>("emblem-ok-symbolic", Gtk::ICON_SIZE_MENU),
                              Gtk::PACK_SHRINK);
      // A certified row without a date shows the word for yes instead.
      const std::string when = row.certifiedAt() ? certificateDate(*row.certifiedAt()) : texts.poaReportYes();
      certificate->pack_start(*poaLabel(when, "label { font-weight: bold; color: #69F0AE; }"), Gtk::PACK_SHRINK);
    } else {
      certificate->pack_start(*Gtk::make_managed<Gtk::Image>("alarm-symbolic", Gtk::ICON_SIZE_MENU), Gtk::PACK_SHRINK);
      certificate->pack_start(*poaLabel(texts.poaReportPending(), "label { color: #FFD740; }"), Gtk::PACK_SHRINK);
    }
    add(certificate);
    // show_all() on the scroller can't reach rows built later, so each row shows itself.
    line->show_all();
    return line;
  };
  list_ = Gtk::make_managed<ui::VirtualList>(std::move(delegate));
  list_->setRowCount(shown_.size());
  table->pack_start(*list_, Gtk::PACK_SHRINK);
  scroller->add(*table);
  scroller->show_all();
  results_.pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  // Takes ownership after packing; moving the pointer doesn't move the widget, so the container's
  // link to it stays valid.
  shownResults_ = std::move(scroller);
}

}  // namespace quorlen::app
