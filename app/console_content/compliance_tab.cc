/*
 * Shows the compliance page: export buttons, four figures, three filters and the records, as a
 * table in a wide window and as cards otherwise. build() draws everything from ComplianceProvider
 * and runs again when a watched provider notifies or a layout or download flag changes; the first
 * mapping starts the initial reads. Filter choices go to the provider, whose notification brings
 * the next build. Downloads run as static coroutines that hold the view as a plain pointer with a
 * weak lifetime handle, and they must ask that handle after each await before touching the view.
 */
#include "app/console_content/compliance_tab.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include <glib.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include "app/console/console_language.h"
#include "app/console/csv_formula_guard.h"
#include "app/console/management_provider.h"
#include "app/console_content/compliance_provider.h"
#include "app/core/controls/help_tooltip_widget.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/models/date_text.h"
#include "app/core/models/iso_date_time.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/learning/track_provider.h"
#include "platform/async/clock.h"
#include "platform/async/offload.h"
#include "platform/http/client.h"
#include "platform/http/url.h"
#include "platform/services/file_chooser.h"
#include "platform/storage/atomic_file.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/virtual_list.h"

namespace quorlen::app {
namespace {

constexpr int kComplianceCellWidth = 150;

// Watching works only during a build, so code that runs outside one passes null and gets the
// current texts without a subscription. Within a build, a language change then triggers a rebuild.
const AppLocalizations& complianceTexts(Gtk::Widget& view, ui::Rebuilder* rebuilder) {
  if (rebuilder && LocalizationScope::of(view)) return AppLocalizations::watch(*rebuilder);
  return ConsoleLanguage::of(view);
}

Gtk::Label* complianceLabel(const std::string& text, const std::string& css = "") {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  ui::ShortenedText::ellipsize(*label);
  if (!css.empty()) ui::addWidgetCss(*label, css);
  return label;
}

// The chip's label and colour for a record's status.
std::pair<std::string, std::string> complianceStatusChip(const AppLocalizations& l10n, const nlohmann::json& record) {
  // The backend's Portuguese status words are compared exactly. An absent, non-text or unknown
  // status ends up as pending.
  const std::string status = ComplianceTab::textOr(record, "status", "Pendente");
  if (status == "Concluído") return {l10n.complianceCompleted(), "#388E3C"};
  if (status == "Atrasado") return {l10n.complianceOverdue(), "#D32F2F"};
  return {l10n.compliancePending(), "#F57C00"};
}

// A drop-down whose first item means "no filter" and whose stored value, when
// missing from the items, shows as an extra item labelled with itself.
Gtk::ComboBoxText* complianceFilter(const std::string& all,
                                    const std::vector<std::pair<std::string, std::string>>& items,
                                    const std::optional<std::string>& current,
                                    std::function<void(std::optional<std::string>)> choose) {
  auto* combo = Gtk::make_managed<Gtk::ComboBoxText>();
  combo->set_size_request(200, -1);
  combo->get_accessible()->set_name(all);
  // The control character serves as the id of the "all" item, so that it does not collide with a
  // real track id or name.
  combo->append("\x1F", all);
  bool present = false;
  for (const auto& [value, label] : items) {
    combo->append(value, label);
    present = present || (current && value == *current);
  }
  // The stored filter may be missing from the items, for instance while the tracks are still
  // loading. Without this extra item the box would show no selection although the filter still
  // applies.
  if (current && !present) combo->append(*current, *current);
  // Set before the handler is connected, so that drawing the current choice does not count as a
  // new one and start a read.
  combo->set_active_id(current ? *current : "\x1F");
  combo->signal_changed().connect([combo, current, choose = std::move(choose)] {
    const std::string id = combo->get_active_id().raw();
    std::optional<std::string> chosen = id == "\x1F" ? std::nullopt : std::optional<std::string>(id);
    // `current` is the filter as it was at this build. Picking the same item again does nothing;
    // going from "Sul" to the first item passes an empty optional, which removes the filter.
    if (chosen != current) choose(std::move(chosen));
  });
  return combo;
}

}  // namespace

// ---- Cell texts ------------------------------------------------------------------

std::string ComplianceTab::textOr(const nlohmann::json& record, const char* key, const char* fallback) {
  auto found = record.find(key);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string(fallback);
}

// Falls back only when fullName is absent or not a text; an empty fullName is returned as it is.
std::string ComplianceTab::collaboratorOf(const nlohmann::json& record) {
  auto name = record.find("fullName");
  if (name != record.end() && name->is_string()) return name->get<std::string>();
  return textOr(record, "username", "N/A");
}

// The result is both the text of the hash column and the key under which a running certificate
// download is noted, so both uses must go through this method.
std::string ComplianceTab::auditHashOf(const nlohmann::json& record) {
  auto verification = record.find("verificationHash");
  if (verification != record.end() && verification->is_string()) return verification->get<std::string>();
  return textOr(record, "certificateHash", "-");
}

// Cuts by bytes: "a1b2c3d4e5" gives "a1b2c3d4", while the placeholder "-" stays whole.
std::string ComplianceTab::shortHash(const std::string& hash) { return hash.size() > 8 ? hash.substr(0, 8) : hash; }

std::string ComplianceTab::completionDateOf(const nlohmann::json& record) {
  auto found = record.find("completedAt");
  if (found == record.end() || !found->is_string()) return "-";
  // Day/month/year like every other date of the console.
  return DateText::day(found->get<std::string>()).value_or("-");
}

std::string ComplianceTab::rateText(double rate) {
  // Independent of the process locale: always a decimal point.
  char text[G_ASCII_DTOSTR_BUF_SIZE];
  // The rate arrives as a fraction: 0.875 gives "87.5%". A value that is not finite shows as
  // "0.0%".
  g_ascii_formatd(text, sizeof text, "%.1f", std::isfinite(rate) ? rate * 100 : 0.0);
  return std::string(text) + "%";
}

std::string ComplianceTab::certificateFileName(const std::string& hash) {
  std::string safe = hash;
  for (char& c : safe) {
    // Works byte by byte on plain ASCII, so "ab/12" gives "Certificado_ab_12.pdf" and a two-byte
    // letter such as "é" becomes two underscores. Path separators and dots cannot get into the
    // name this way.
    const bool plain =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!plain) c = '_';
  }
  return "Certificado_" + safe + ".pdf";
}

// Decides whether a row offers a download: the status must be exactly "Concluído" and the id a
// text that is not empty. A numeric id counts as absent.
std::optional<std::string> ComplianceTab::certificateIdOf(const nlohmann::json& record) {
  if (textOr(record, "status", "") != "Concluído") return std::nullopt;
  std::string id = textOr(record, "certificateId", "");
  if (id.empty()) return std::nullopt;
  return id;
}

// ---- The view --------------------------------------------------------------------

ComplianceTab::ComplianceTab()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), body_([this](ui::Rebuilder& self) { return build(self); }) {
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

ComplianceTab::~ComplianceTab() = default;

bool ComplianceTab::windowIsWide() const {
  // GTK returns the widget itself when it is not inside a window yet, hence the second test; the
  // tab's own width then stands in for the window's.
  const Gtk::Widget* top = get_toplevel();
  const int width = top && top->get_is_toplevel() ? top->get_allocated_width() : get_allocated_width();
  return width >= kTableWidth;
}

void ComplianceTab::on_map() {
  Gtk::Box::on_map();
  wide_ = windowIsWide();
  // Mapping happens again whenever the tab is hidden and shown, but the initial reads are started
  // only once per view.
  if (started_) return;
  started_ = true;
  // Drawing goes before default-priority idles: this runs after the first frame.
  Glib::signal_idle().connect_once(lifetime_.wrap([this] {
    // A provider missing from the scope is skipped, so the view can also be shown without its data
    // sources.
    if (auto* compliance = ui::StateScope::maybeRead<ComplianceProvider>(*this)) {
      async::detach(compliance->fetchSummary());
    }
    if (auto* tracks = ui::StateScope::maybeRead<TrackProvider>(*this)) async::detach(tracks->fetchAdminTracks());
  }));
}

void ComplianceTab::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  const bool wide = windowIsWide();
  // The page's padding of 16 on each side is not available to the cards.
  const int perRow = kpisPerRow(allocation.get_width() - 32);
  // Rebuilding on every allocation would never settle, because new content causes another
  // allocation. Only a change of layout or of cards per row asks for a build; for a width of 800
  // the cards are counted on 768.
  if (wide == wide_ && perRow == kpisPerRow_) return;
  wide_ = wide;
  kpisPerRow_ = perRow;
  body_.markNeedsBuild();
}

std::unique_ptr<Gtk::Widget> ComplianceTab::build(ui::Rebuilder& self) {
  const AppLocalizations& l10n = complianceTexts(*this, &self);
  // The providers are watched before the early return below; otherwise the spinner would stay when
  // the read ends.
  ComplianceProvider& compliance = self.watch<ComplianceProvider>();
  TrackProvider* tracks = ui::StateScope::maybeRead<TrackProvider>(*this);
  if (tracks) self.watch(*tracks);
  ManagementProvider* console = ui::StateScope::maybeRead<ManagementProvider>(*this);
  if (console) self.watch(*console);
  // These point into the previous content, which this build replaces. They are cleared first
  // because the spinner branch creates no buttons or figures.
  csv_ = nullptr;
  pdf_ = nullptr;
  kpis_ = nullptr;

  // The spinner takes the whole page only when there is nothing else to show. A reload with
  // records on screen keeps them visible, and a retry after a failure keeps the error line, since
  // the failed flag stays set until a read succeeds.
  if (compliance.isLoading() && compliance.records().empty() && !compliance.summaryFailed()) {
    auto spinner = std::make_unique<Gtk::Spinner>();
    spinner->start();
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->show();
    return spinner;
  }

  auto scroller = std::make_unique<Gtk::ScrolledWindow>();
  // The table may be wider than the window and scrolls sideways. In the narrow layout the cards
  // have to fit the width, so horizontal scrolling is off.
  scroller->set_policy(wide_ ? Gtk::POLICY_AUTOMATIC : Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  page->set_border_width(16);

  // Header.
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  titleRow->pack_start(*complianceLabel(l10n.complianceTitle(), "label { font-weight: bold; font-size: larger; }"),
                       Gtk::PACK_SHRINK);
  titleRow->pack_start(*Gtk::make_managed<HelpTooltipWidget>("compliance"), Gtk::PACK_SHRINK);
  titles->pack_start(*titleRow, Gtk::PACK_SHRINK);
  titles->pack_start(*complianceLabel(l10n.complianceSubtitle(), "label { opacity: 0.7; }"), Gtk::PACK_SHRINK);
  header->pack_start(*titles, Gtk::PACK_EXPAND_WIDGET);
  for (bool pdf : {true, false}) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    // One flag covers both exports: while either runs, both buttons show a spinner and take no
    // clicks.
    if (exporting_) {
      auto* spinner = Gtk::make_managed<Gtk::Spinner>();
      spinner->start();
      content->pack_start(*spinner, Gtk::PACK_SHRINK);
    } else {
      content->pack_start(
          *Gtk::make_managed<Gtk::Image>(pdf ? "x-office-document-symbolic" : "x-office-spreadsheet-symbolic",
                                         Gtk::ICON_SIZE_BUTTON),
          Gtk::PACK_SHRINK);
    }
    content->pack_start(*Gtk::make_managed<Gtk::Label>(pdf ? "PDF" : "CSV"), Gtk::PACK_SHRINK);
    button->add(*content);
    button->set_name(pdf ? "exportPdfButton" : "exportCsvButton");
    button->get_accessible()->set_name(pdf ? "PDF" : "CSV");
    button->set_sensitive(!exporting_);
    button->signal_clicked().connect([this, pdf] { startExport(pdf); });
    header->pack_start(*button, Gtk::PACK_SHRINK);
    (pdf ? pdf_ : csv_) = button;
  }
  page->pack_start(*header, Gtk::PACK_SHRINK);

  // A failed read says so, above what the holder keeps.
  if (compliance.summaryFailed()) {
    auto* failure = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    failure->pack_start(*complianceLabel(l10n.complianceLoadFailed(), "label { color: #D32F2F; }"), Gtk::PACK_SHRINK);
    auto* retry = Gtk::make_managed<Gtk::Button>(l10n.consoleTryAgain());
    // The handlers in this method hold the provider by reference, so it has to outlive the widgets
    // built here.
    retry->signal_clicked().connect([&compliance] { async::detach(compliance.fetchSummary()); });
    failure->pack_start(*retry, Gtk::PACK_SHRINK);
    page->pack_start(*failure, Gtk::PACK_SHRINK);
  }

  // Figures.
  auto* kpis = Gtk::make_managed<Gtk::FlowBox>();
  kpis->set_selection_mode(Gtk::SELECTION_NONE);
  kpis->set_homogeneous(true);
  kpis->set_column_spacing(16);
  kpis->set_row_spacing(16);
  // Equal minimum and maximum pin the number of cards per row to the value on_size_allocate
  // computed, instead of letting the box choose.
  kpis->set_min_children_per_line(kpisPerRow_);
  kpis->set_max_children_per_line(kpisPerRow_);
  kpis_ = kpis;
  const std::vector<std::tuple<std::string, std::string, const char*>> figures = {
      {l10n.complianceRateLabel(), rateText(compliance.complianceRate()), "#388E3C"},
      {l10n.complianceCompleted(), std::to_string(compliance.completedCount()), "#1976D2"},
      {l10n.compliancePending(), std::to_string(compliance.pendingCount()), "#F57C00"},
      {l10n.complianceOverdue(), std::to_string(compliance.overdueCount()), "#D32F2F"}};
  for (const auto& [label, value, colour] : figures) {
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    // The name is what the CSS selector below matches; change both together.
    card->set_name("compliance-kpi");
    ui::addWidgetCss(*card,
                     "box#compliance-kpi { padding: 12px; border: 1px solid alpha(currentColor, 0.15); "
                     "border-radius: 8px; }");
    card->pack_start(*complianceLabel(label), Gtk::PACK_SHRINK);
    card->pack_start(
        *complianceLabel(value, "label { font-size: x-large; font-weight: bold; color: " + ui::inkCss(colour) + "; }"),
        Gtk::PACK_SHRINK);
    kpis->add(*card);
  }
  page->pack_start(*kpis, Gtk::PACK_SHRINK);

  // Filters.
  auto* filters = Gtk::make_managed<Gtk::FlowBox>();
  filters->set_selection_mode(Gtk::SELECTION_NONE);
  filters->set_column_spacing(12);
  std::vector<std::pair<std::string, std::string>> trackItems;
  // Without this provider, or before its tracks have arrived, the filter still offers the "all"
  // item and the stored choice.
  if (tracks) {
    for (const TrackModel& track : tracks->adminTracks()) trackItems.emplace_back(track.id(), track.title());
  }
  std::vector<std::pair<std::string, std::string>> sectorItems;
  std::vector<std::pair<std::string, std::string>> regionItems;
  if (console) {
    // Sectors and regions have no separate id: the name is both the value sent as the filter and
    // the label.
    for (const std::string& name : console->departments()) sectorItems.emplace_back(name, name);
    for (const std::string& name : console->regions()) regionItems.emplace_back(name, name);
  }
  filters->add(*complianceFilter(l10n.complianceAllTracks(), trackItems, compliance.selectedTrackId(),
                                 [&compliance](auto value) { compliance.setSelectedTrackId(std::move(value)); }));
  filters->add(*complianceFilter(l10n.complianceAllSectors(), sectorItems, compliance.selectedDepartment(),
                                 [&compliance](auto value) { compliance.setSelectedDepartment(std::move(value)); }));
  filters->add(*complianceFilter(l10n.complianceAllRegions(), regionItems, compliance.selectedRegion(),
                                 [&compliance](auto value) { compliance.setSelectedRegion(std::move(value)); }));
  auto* clear = Gtk::make_managed<Gtk::Button>();
  clear->set_image_from_icon_name("edit-clear-all-symbolic");
  clear->set_tooltip_text(l10n.complianceClearFilters());
  clear->get_accessible()->set_name(l10n.complianceClearFilters());
  clear->signal_clicked().connect([&compliance] { compliance.resetFilters(); });
  filters->add(*clear);
  page->pack_start(*filters, Gtk::PACK_SHRINK);

  // Records.
  const std::vector<nlohmann::json>& records = compliance.records();
  if (records.empty()) {
    // After a failed read an empty list does not mean that there are no records, so only the error
    // line above is shown.
    if (!compliance.summaryFailed()) {
      auto* none = complianceLabel(l10n.complianceNoRecords());
      none->set_halign(Gtk::ALIGN_CENTER);
      page->pack_start(*none, Gtk::PACK_SHRINK);
    }
  } else {
    // Copied for the row builder, so rows created later keep the layout of this build's headings
    // even if wide_ has changed by then.
    const bool table = wide_;
    auto* area = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, table ? 0 : 12);
    if (table) {
      auto* headings = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      for (const char* title : {l10n.complianceColCollaborator(), l10n.complianceColTrack(), l10n.complianceColSector(),
                                l10n.complianceColRegion(), l10n.complianceColStatus(), l10n.complianceColCompletion(),
                                l10n.complianceColHash(), l10n.complianceColActions()}) {
        Gtk::Label* cell = complianceLabel(title, "label { font-weight: bold; }");
        // Eight headings of 150 with seven gaps of 8 ask for at least 1256 pixels. recordRow
        // requests the same cell width and spacing, so change them together.
        cell->set_size_request(kComplianceCellWidth, -1);
        headings->pack_start(*cell, Gtk::PACK_SHRINK);
      }
      area->pack_start(*headings, Gtk::PACK_SHRINK);
    }
    ui::VirtualList::Delegate delegate;
    // Points at the provider's own list instead of copying it. Row indexes hold only for the size
    // set below; a new summary comes with a notification, and the watch above leads to a build
    // with a new count.
    const std::vector<nlohmann::json>* shown = &records;
    delegate.build = [this, shown, table](std::size_t index) -> std::unique_ptr<Gtk::Widget> {
      std::unique_ptr<Gtk::Widget> row(recordRow((*shown)[index], table));
      // Rows can be created after the page's own show_all(), so each one is shown here.
      row->show_all();
      return row;
    };
    auto* list = Gtk::make_managed<ui::VirtualList>(std::move(delegate));
    list->setRowCount(records.size());
    area->pack_start(*list, Gtk::PACK_SHRINK);
    // The list follows the nearest scrolled window: the page's, which also
    // scrolls the wide table sideways.
    page->pack_start(*area, Gtk::PACK_SHRINK);
  }
  scroller->add(*page);
  scroller->show_all();
  return scroller;
}

// Returns a new widget that the caller has to manage, or null when the record has no certificate
// to offer.
Gtk::Widget* ComplianceTab::certificateAction(const nlohmann::json& record) {
  std::optional<std::string> certificate = certificateIdOf(record);
  if (!certificate) return nullptr;
  const std::string hash = auditHashOf(record);
  auto running = downloadingCerts_.find(hash);
  // A finished download leaves its entry in the map with the value false, so finding the key is
  // not enough.
  if (running != downloadingCerts_.end() && running->second) {
    auto* spinner = new Gtk::Spinner();
    spinner->start();
    return spinner;
  }
  const AppLocalizations& l10n = complianceTexts(*this, nullptr);
  auto* button = new Gtk::Button();
  button->set_image_from_icon_name("document-save-symbolic");
  button->set_tooltip_text(l10n.complianceDownloadCertificate());
  button->get_accessible()->set_name(l10n.complianceDownloadCertificate());
  // The id and hash are copied into the handler because the record belongs to the provider and may
  // be replaced while the button still exists.
  button->signal_clicked().connect([this, id = *certificate, hash] { startCertificate(id, hash); });
  return button;
}

// Returns an unmanaged widget; the list's builder wraps it in a unique_ptr. The widgets inside are
// managed by their containers.
Gtk::Widget* ComplianceTab::recordRow(const nlohmann::json& record, bool table) {
  const AppLocalizations& l10n = complianceTexts(*this, nullptr);
  const auto [chipText, chipColour] = complianceStatusChip(l10n, record);
  // A function and not a ready label, so the chip is created only in the layout that places it.
  auto chip = [&] {
    return complianceLabel(chipText, "label { color: " + ui::inkCss(chipColour) + "; background-color: alpha(" +
                                         chipColour + ", 0.15); border-radius: 8px; padding: 2px 8px; }");
  };
  const std::string name = collaboratorOf(record);
  if (table) {
    auto* row = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto add = [&](Gtk::Widget* cell) {
      cell->set_size_request(kComplianceCellWidth, 32);
      row->pack_start(*Gtk::manage(cell), Gtk::PACK_SHRINK);
    };
    add(complianceLabel(name));
    add(complianceLabel(textOr(record, "trackTitle", "N/A")));
    add(complianceLabel(textOr(record, "department", "N/A")));
    add(complianceLabel(textOr(record, "region", "N/A")));
    Gtk::Label* status = chip();
    status->set_halign(Gtk::ALIGN_START);
    add(status);
    add(complianceLabel(completionDateOf(record)));
    const std::string hash = auditHashOf(record);
    Gtk::Label* hashLabel = complianceLabel(shortHash(hash), "label { font-family: monospace; }");
    // The cell shows at most eight bytes of the hash; the tooltip keeps the full value readable.
    hashLabel->set_tooltip_text(hash);
    add(hashLabel);
    Gtk::Widget* action = certificateAction(record);
    // An empty label fills the last column when the record offers no certificate.
    add(action ? action : new Gtk::Label(""));
    return row;
  }
  auto* card = new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6);
  card->set_name("compliance-record");
  ui::addWidgetCss(*card,
                   "box#compliance-record { padding: 12px; border: 1px solid alpha(currentColor, 0.15); "
                   "border-radius: 8px; margin-bottom: 12px; }");
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* who = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  who->pack_start(*complianceLabel(name, "label { font-weight: bold; }"), Gtk::PACK_SHRINK);
  who->pack_start(*complianceLabel(textOr(record, "department", "N/A") + " • " + textOr(record, "region", "N/A")),
                  Gtk::PACK_SHRINK);
  top->pack_start(*who, Gtk::PACK_EXPAND_WIDGET);
  top->pack_end(*chip(), Gtk::PACK_SHRINK);
  card->pack_start(*top, Gtk::PACK_SHRINK);
  card->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  card->pack_start(*complianceLabel(textOr(record, "trackTitle", "N/A")), Gtk::PACK_SHRINK);
  auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  bottom->pack_start(*complianceLabel(std::string(l10n.complianceColCompletion()) + ": " + completionDateOf(record)),
                     Gtk::PACK_EXPAND_WIDGET);
  if (Gtk::Widget* action = certificateAction(record)) bottom->pack_end(*Gtk::manage(action), Gtk::PACK_SHRINK);
  card->pack_start(*bottom, Gtk::PACK_SHRINK);
  return card;
}

// ---- Downloads -------------------------------------------------------------------

void ComplianceTab::startExport(bool pdf) {
  // Guards against a second click that arrives before the rebuild has disabled the buttons.
  if (exporting_) return;
  ui::StateScope* scope = ui::StateScope::of(*this);
  if (!scope || !scope->isRegistered<ComplianceProvider>()) return;
  // Set only after the checks above: an early return with the flag set would leave both buttons
  // disabled, because runExport is what clears it.
  exporting_ = true;
  body_.markNeedsBuild();
  // The coroutine shares ownership of the provider, so the download can finish even after the view
  // and its scope are gone.
  async::detach(runExport(this, lifetime_.weak(), scope->getShared<ComplianceProvider>(), pdf));
}

void ComplianceTab::startCertificate(std::string certificateId, std::string hash) {
  // Noted before `hash` is moved into the coroutine below. The rebuild then shows a spinner in
  // place of the button.
  downloadingCerts_[hash] = true;
  body_.markNeedsBuild();
  async::detach(runCertificate(this, lifetime_.weak(), std::move(certificateId), std::move(hash)));
}

// Throws when no file chooser is registered; both callers catch that and show it as a download
// error. Texts are passed by value because the view they came from may vanish while the dialog is
// open.
async::Task<void> ComplianceTab::saveAndReport(ComplianceTab* view, async::LifetimeToken::Weak alive, std::string title,
                                               std::string name, std::string bytes, std::string savedPrefix) {
  if (!sl().isRegistered<services::FileChooser>()) throw std::runtime_error("no save dialog available");
  std::shared_ptr<services::FileChooser> chooser = sl().get<services::FileChooser>();
  services::SaveFileOptions options;
  options.title = std::move(title);
  options.suggestedName = std::move(name);
  std::optional<std::filesystem::path> path = co_await chooser->saveFile(std::move(options));
  // Closing the dialog without a choice is not an error: nothing is written or shown, and the
  // caller goes on to reset its running state.
  if (!path) co_return;
  // The place was chosen: the file is written even if the view has gone.
  std::filesystem::path target = *path;
  auto write = [target, content = std::move(bytes)]() -> bool {
    storage::AtomicFile::write(target, content, 0644);
    return true;
  };
  // The write is handed to offload so that a large report does not hold up the interface; the
  // coroutine waits for it before reporting success.
  co_await async::offload(std::move(write));
  // The dialog and the write may both outlast the view, so the message needs a new check.
  if (!alive.alive()) co_return;
  ui::SnackBar::show(*view, savedPrefix + path->string(), ui::colors::green);
}

async::Task<void> ComplianceTab::runExport(ComplianceTab* view, async::LifetimeToken::Weak alive,
                                           std::shared_ptr<ComplianceProvider> holder, bool pdf) {
  std::string failure;
  bool failed = false;
  try {
    std::optional<std::string> bytes;
    if (pdf) {
      bytes = co_await holder->downloadReport();
    } else {
      bytes = co_await holder->downloadReportCsv();
    }
    // Nothing has to be reset on this way out, since the running flag belongs to the view that is
    // gone.
    if (!alive.alive()) co_return;
    const AppLocalizations& l10n = ConsoleLanguage::of(*view);
    // An empty result carries no reason, so the message is a general one for the format.
    // Exceptions are reported with their text further down.
    if (!bytes) {
      ui::SnackBar::show(*view, pdf ? l10n.compliancePdfError() : l10n.complianceCsvError(), ui::colors::red);
    } else {
      // Names and titles come from users: a spreadsheet must not run them.
      std::string content = pdf ? std::move(*bytes) : CsvFormulaGuard::neutralise(*bytes);
      const auto millis =
          std::chrono::duration_cast<std::chrono::milliseconds>(async::Clock::system().wallNow().time_since_epoch())
              .count();
      // The time in milliseconds keeps the suggested names of successive exports apart:
      // 1700000000123 gives "relatorio_compliance_1700000000123.pdf".
      std::string name = "relatorio_compliance_" + std::to_string(millis) + (pdf ? ".pdf" : ".csv");
      std::string title = pdf ? l10n.complianceSavePdf() : l10n.complianceSaveCsv();
      std::string saved = l10n.complianceReportSaved();
      async::Task<void> saving =
          saveAndReport(view, alive, std::move(title), std::move(name), std::move(content), std::move(saved));
      co_await saving;
    }
  } catch (const std::exception& e) {
    failed = true;
    // Copied because the exception object ends with the handler, while the message is shown only
    // after the next lifetime check.
    failure = e.what();
  }
  if (!alive.alive()) co_return;
  if (failed) {
    ui::SnackBar::show(*view, ConsoleLanguage::of(*view).complianceDownloadError() + failure, ui::colors::red);
  }
  // Reached after success, an empty result, a cancelled dialog and a caught exception alike, so
  // the buttons come back in each case.
  view->exporting_ = false;
  view->body_.markNeedsBuild();
}

async::Task<void> ComplianceTab::runCertificate(ComplianceTab* view, async::LifetimeToken::Weak alive,
                                                std::string certificateId, std::string hash) {
  std::string failure;
  bool failed = false;
  try {
    // Looked up inside the try, so an exception from here also reaches the error message and the
    // reset at the end.
    auto api = sl().get<services::ApiService>();
    auto auth = sl().get<services::AuthService>();
    // The id is added through segment() and not by joining text, since it comes from a record. The
    // request uses this id, while the hash only names the file and keys the running state.
    http::Request read(
        "GET", http::Url(api->baseUrl() + "/api/b2b/certificates").segment(certificateId).path("/download").str());
    read.headers = api->getHeaders(auth->getToken());
    // Lives in the coroutine's frame, so it stays valid across the await even if the view is
    // destroyed.
    http::Client client;
    http::Response reply = co_await client.send(std::move(read));
    if (!alive.alive()) co_return;
    const AppLocalizations& l10n = ConsoleLanguage::of(*view);
    // Another status is shown as its number and saves nothing; control still reaches the reset
    // below.
    if (reply.status() != 200) {
      ui::SnackBar::show(*view, l10n.complianceCertificateError() + std::to_string(reply.status()), ui::colors::red);
    } else {
      std::string title = l10n.complianceDownloadCertificate();
      std::string saved = l10n.complianceCertificateSaved();
      async::Task<void> saving =
          saveAndReport(view, alive, std::move(title), certificateFileName(hash), reply.body(), std::move(saved));
      co_await saving;
    }
  } catch (const std::exception& e) {
    failed = true;
    failure = e.what();
  }
  if (!alive.alive()) co_return;
  if (failed) {
    ui::SnackBar::show(*view, ConsoleLanguage::of(*view).complianceDownloadError() + failure, ui::colors::red);
  }
  // Needs the same hash that startCertificate stored, so `hash` must not be moved from earlier in
  // this coroutine. The rebuild turns the spinner back into a button.
  view->downloadingCerts_[hash] = false;
  view->body_.markNeedsBuild();
}

}  // namespace quorlen::app
