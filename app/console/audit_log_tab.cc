/*
 * Shows a company's audit trail as a filtered, paged list of cards, with a details dialog, a check
 * of the hash chain and a CSV export. Filters, arrows, refresh and retry all go through load(),
 * which numbers the request; loadPage() stores only the newest reply, and showList() and
 * showHeader() redraw from the stored state. verifyChain() and exportCsv() each hold a flag that
 * blocks a second run and is drawn by showHeader(). No hash is computed here: the verdict comes
 * from the service's reply. Saving the export runs detached in saveCsv(), which checks that the
 * tab still exists before touching it.
 */
#include "app/console/audit_log_tab.h"

#include <glib.h>

#include <memory>
#include <stdexcept>

#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "app/console/csv_formula_guard.h"
#include "app/console/training_report_export.h"
#include "app/core/controls/wrapping_row.h"
#include "app/core/locator/service_locator.h"
#include "app/core/models/date_text.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/services/file_chooser.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/route.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;

// The values serve as ids in the action box and, except "ALL", are sent as the filter. "ALL"
// stands for no filter, see actionFilterValue(). Built once, so the returned reference stays
// valid.
const std::vector<std::string>& auditActionFilters() {
  static const std::vector<std::string> values = {
      "ALL",         "UPDATE_COMPANY_LIMITS", "CREATE_USER",   "UPDATE_USER_ROLE",
      "DELETE_USER", "ISSUE_CERTIFICATE",     "PUBLISH_TRACK", "SSO_CONFIG_CHANGE"};
  return values;
}

// A value as plain text: strings bare, everything else as JSON.
std::string auditPlain(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  // dump() would turn a null into the word "null" on screen.
  if (value.is_null()) return "";
  return value.dump();
}

// An absent key and a null both give `fallback`, but an empty string is a value and comes back
// empty. contains() has to come first, since operator[] on a const object requires the key to
// exist.
std::string auditText(const Json& record, const char* key, const std::string& fallback) {
  if (!record.is_object() || !record.contains(key) || record[key].is_null()) return fallback;
  return auditPlain(record[key]);
}

// Only a JSON integer counts: "3" as a string or 3.0 gives the fallback. contains() is false for a
// reply that is not an object, so such a reply gives the fallback too.
std::int64_t auditInteger(const Json& reply, const char* key, std::int64_t fallback) {
  if (reply.contains(key) && reply[key].is_number_integer()) return reply[key].get<std::int64_t>();
  return fallback;
}

// The trail's colours as inks: each mixed toward the theme's text, so that
// the neon greens and yellows also read on the light scheme's white. One
// sheet for all, a class per colour.
const std::string& auditInks() {
  // Built on first use and then shared. Each class is named after its colour without the "#":
  // "#00E676" becomes audit-ink-00E676. A colour passed to auditColorLabel() has to be in this
  // list, or its class has no rule.
  static const std::string rules = [] {
    std::string css;
    for (const char* hex : {"#00E676", "#00C853", "#2979FF", "#FF1744", "#FFD600", "#B388FF", "#9E9E9E"})
      css += "label.audit-ink-" + std::string(hex + 1) + " { color: " + ui::inkCss(std::string(hex)) + "; }\n";
    return css;
  }();
  return rules;
}

// Can be called again on the same label, as the header does when the verdict changes: the earlier
// ink class is removed first, so that two colours never compete.
void auditColorLabel(Gtk::Label& label, const std::string& hex, bool bold) {
  ui::addWidgetCss(label, auditInks());
  auto style = label.get_style_context();
  for (const Glib::ustring& name : style->list_classes()) {
    if (name.raw().starts_with("audit-ink-")) style->remove_class(name);
  }
  style->add_class("audit-ink-" + hex.substr(1));
  // An empty list is set as well when `bold` is false, which takes away an earlier bold weight.
  Pango::AttrList attributes;
  if (bold) {
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
    attributes.insert(weight);
  }
  label.set_attributes(attributes);
}

// `owner` keeps the label alive and the caller gets a reference for further settings. That
// reference holds until `owner` is cleared, which for the list happens on the next showList().
Gtk::Label& auditLabel(std::vector<std::unique_ptr<Gtk::Widget>>& owner, const std::string& text) {
  auto label = std::make_unique<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  Gtk::Label& made = *label;
  owner.push_back(std::move(label));
  return made;
}

}  // namespace

// ---- Pure rules ------------------------------------------------------------------

std::string AuditLogTab::actionColor(std::string_view action) {
  // The first match wins, so the order decides for names with two of the words: a
  // DELETE_CERTIFICATE would be red, not yellow. Actions without any of them, such as
  // PUBLISH_TRACK, get the last colour.
  if (action.find("CREATE") != std::string_view::npos) return "#00E676";
  if (action.find("UPDATE") != std::string_view::npos || action.find("LIMITS") != std::string_view::npos) {
    return "#2979FF";
  }
  if (action.find("DELETE") != std::string_view::npos) return "#FF1744";
  if (action.find("CERTIFICATE") != std::string_view::npos) return "#FFD600";
  return "#B388FF";
}

// Up to 16 characters the two halves of eight would already cover the whole text, so it is
// returned as it is. A SHA-256 hash of 64 hex digits becomes 8 + 3 + 8 = 19 characters.
std::string AuditLogTab::shortHash(std::string_view hash) {
  if (hash.size() < 17) return std::string(hash);
  return std::string(hash.substr(0, 8)) + "..." + std::string(hash.substr(hash.size() - 8));
}

// A timestamp that cannot be read as a date is shown as it came, rather than hidden.
std::string AuditLogTab::localDate(std::string_view timestamp) {
  return DateText::dayTime(timestamp).value_or(std::string(timestamp));
}

// Counts the lines that are not blank and takes one off for the heading: "a,b\n1,2\n3,4\n" has
// three such lines and gives 2. An empty text gives 0, not -1.
std::int64_t AuditLogTab::csvRecordCount(std::string_view csv) {
  std::int64_t lines = 0;
  size_t start = 0;
  // With `<=` a last line without a line break is handled like the others. After a closing line
  // break it adds one empty piece, which is not counted, and then `start` passes the end and the
  // loop stops.
  while (start <= csv.size()) {
    size_t end = csv.find('\n', start);
    if (end == std::string_view::npos) end = csv.size();
    if (!text::trimBlanks(csv.substr(start, end - start)).empty()) ++lines;
    start = end + 1;
  }
  return lines > 0 ? lines - 1 : 0;
}

// Uses the local day, written year-month-day so that exported files sort by date.
std::string AuditLogTab::exportFileName() {
  GDateTime* now = g_date_time_new_now_local();
  gchar* day = g_date_time_format(now, "%Y-%m-%d");
  std::string name = std::string("trilha_auditoria_") + (day ? day : "") + ".csv";
  // GLib leaves both the formatted text and the date object to the caller to release.
  g_free(day);
  g_date_time_unref(now);
  return name;
}

// ---- View ------------------------------------------------------------------------

AuditLogTab::AuditLogTab(std::string companyId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), companyId_(std::move(companyId)) {
  get_style_context()->add_class("page");
  set_name("audit-log-tab");
  // There is no sideways scrolling, so everything in the page has to wrap or shorten to fit the
  // width.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  content_.set_border_width(16);
  scroller_.add(content_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

  // Header: title, the chain's state and the verify button.
  auto titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  titleRow->pack_start(headerIcon_, Gtk::PACK_SHRINK);
  headerTitle_.set_text("Trilha de Auditoria Imutável (WORM / SHA-256)");
  headerTitle_.set_xalign(0);
  headerTitle_.set_line_wrap(true);
  titleRow->pack_start(headerTitle_, Gtk::PACK_SHRINK);
  headerBadge_.set_text("Cadeia Ativa");
  auditColorLabel(headerBadge_, "#00C853", true);
  titleRow->pack_start(headerBadge_, Gtk::PACK_SHRINK);
  verify_.set_label("Verificar Integridade");
  verify_.set_image_from_icon_name("security-high-symbolic");
  verify_.set_always_show_image(true);
  verify_.get_accessible()->set_name("Verificar Integridade");
  verify_.signal_clicked().connect([this] { tasks_.spawn(verifyChain()); });
  // The button goes below the title when the tab is narrow.
  verify_.set_hexpand(true);
  verify_.set_halign(Gtk::ALIGN_END);
  header_.pack_start(*makeWrappingRow(*titleRow, verify_, 8), Gtk::PACK_SHRINK);
  headerText_.set_xalign(0);
  headerText_.set_line_wrap(true);
  header_.pack_start(headerText_, Gtk::PACK_SHRINK);
  verifyError_.set_xalign(0);
  // Hidden from show_all_children(); showHeader() alone decides whether the error shows.
  verifyError_.set_no_show_all(true);
  header_.pack_start(verifyError_, Gtk::PACK_SHRINK);
  content_.pack_start(header_, Gtk::PACK_SHRINK);

  // Filters.
  email_.set_placeholder_text("Filtrar por e-mail do autor ou IP...");
  email_.set_icon_from_icon_name("system-search-symbolic");
  email_.get_accessible()->set_name("Filtrar por e-mail do autor ou IP");
  email_.set_hexpand(true);
  // Typing alone sends nothing; Enter applies the text. The page goes back to 1, because the
  // current page number may not exist in the new result.
  email_.signal_activate().connect([this] {
    currentPage_ = 1;
    load();
  });
  for (const std::string& value : auditActionFilters()) {
    // The id stays the raw code that the service gets; only the text of "ALL" is translated.
    action_.append(value, value == "ALL" ? "Todas as Ações" : value);
  }
  // Selected before the handler is connected, so that building the tab does not start a read.
  action_.set_active_id("ALL");
  action_.get_accessible()->set_name("Filtrar por ação");
  action_.signal_changed().connect([this] {
    const Glib::ustring id = action_.get_active_id();
    // An empty id means that nothing is selected, and choosing the same action again would only
    // repeat the read.
    if (id.empty() || id == selectedAction_) return;
    selectedAction_ = id;
    currentPage_ = 1;
    load();
  });
  export_.set_label(kExportTitle);
  export_.set_image_from_icon_name("document-save-symbolic");
  export_.set_always_show_image(true);
  export_.get_accessible()->set_name(kExportTitle);
  export_.signal_clicked().connect([this] { tasks_.spawn(exportCsv()); });
  refresh_.set_image_from_icon_name("view-refresh-symbolic");
  refresh_.set_tooltip_text("Atualizar Logs");
  refresh_.get_accessible()->set_name("Atualizar Logs");
  refresh_.signal_clicked().connect([this] { load(); });
  // The commands go below the search in a narrow window (the operators'
  // dialog on a phone), where the field and the action's name also narrow.
  email_.set_width_chars(12);
  // A combo box has no ellipsize setting of its own, so it is set on the cells that draw its text.
  for (Gtk::CellRenderer* cell : action_.get_cells()) {
    if (auto* text = dynamic_cast<Gtk::CellRendererText*>(cell)) text->property_ellipsize() = Pango::ELLIPSIZE_END;
  }
  auto* search = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  search->pack_start(email_, Gtk::PACK_EXPAND_WIDGET);
  search->pack_start(action_, Gtk::PACK_SHRINK);
  search->set_hexpand(true);
  auto* commands = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  commands->pack_start(export_, Gtk::PACK_SHRINK);
  commands->pack_start(refresh_, Gtk::PACK_SHRINK);
  commands->set_halign(Gtk::ALIGN_END);
  filters_.pack_start(*makeWrappingRow(*search, *commands, 8), Gtk::PACK_EXPAND_WIDGET);
  content_.pack_start(filters_, Gtk::PACK_SHRINK);

  content_.pack_start(list_, Gtk::PACK_SHRINK);

  previous_.set_image_from_icon_name("go-previous-symbolic");
  previous_.get_accessible()->set_name("Página anterior");
  // currentPage_ moves before the request, since load() sends it. If the read fails, retry asks
  // for the same page; if it succeeds, the page number in the reply takes its place.
  previous_.signal_clicked().connect([this] {
    if (currentPage_ <= 1) return;
    --currentPage_;
    load();
  });
  next_.set_image_from_icon_name("go-next-symbolic");
  next_.get_accessible()->set_name("Próxima página");
  next_.signal_clicked().connect([this] {
    if (currentPage_ >= totalPages_) return;
    ++currentPage_;
    load();
  });
  pagination_.set_halign(Gtk::ALIGN_CENTER);
  pagination_.pack_start(previous_, Gtk::PACK_SHRINK);
  pagination_.pack_start(pageLabel_, Gtk::PACK_SHRINK);
  pagination_.pack_start(next_, Gtk::PACK_SHRINK);
  // pagination_ is left out of show_all_children() together with its children, so arrows, icons
  // and label are shown here one by one. showPagination() then only switches the box itself.
  for (Gtk::Button* arrow : {&previous_, &next_}) {
    if (Gtk::Widget* icon = arrow->get_image()) icon->show();
    arrow->show();
  }
  pageLabel_.show();
  pagination_.set_no_show_all(true);
  content_.pack_start(pagination_, Gtk::PACK_SHRINK);

  show_all_children();
  showHeader();
  // Hosts may build the tab before it is shown: the trail is read once it first is.
  signal_map().connect([this] {
    // The map signal comes again each time the tab reappears; the flag keeps that from reloading
    // the list and losing the reader's place.
    if (started_) return;
    started_ = true;
    load();
  });
}

AuditLogTab::~AuditLogTab() = default;

// The company given to the constructor goes first, then that of the signed-in user. With neither
// the result is empty, and the services are called without a company.
std::optional<std::string> AuditLogTab::effectiveCompanyId() const {
  if (!companyId_.empty()) return companyId_;
  auto auth = sl().get<services::AuthService>();
  const auto& user = auth->currentUser();
  if (!user || !user->companyId() || user->companyId()->empty()) return std::nullopt;
  return *user->companyId();
}

// Empty means no filter: "ALL" is an id of this tab and is not sent.
std::optional<std::string> AuditLogTab::actionFilterValue() const {
  if (selectedAction_ == "ALL") return std::nullopt;
  return selectedAction_;
}

std::optional<std::string> AuditLogTab::emailFilterValue() const {
  std::string typed = text::trimBlanks(email_.get_text().raw());
  if (typed.empty()) return std::nullopt;
  return typed;
}

// Only an explicit boolean false counts as broken. Before the first check, or when the reply has
// no boolean "isValid", the header keeps the closed lock.
bool AuditLogTab::chainShownValid() const {
  if (!integrityResult_ || !integrityResult_->contains("isValid")) return true;
  const Json& valid = (*integrityResult_)["isValid"];
  return !(valid.is_boolean() && !valid.get<bool>());
}

// Starts a read of currentPage_ with the filters as they are now. They are passed by value, so
// edits made while the request runs do not change it. The ticket is raised first, which makes
// every earlier request stale.
void AuditLogTab::load() {
  const std::uint64_t ticket = ++readTicket_;
  listState_ = ListState::Loading;
  showList();
  tasks_.spawn(loadPage(ticket, actionFilterValue(), emailFilterValue(), effectiveCompanyId(), currentPage_));
}

async::Task<void> AuditLogTab::loadPage(std::uint64_t ticket, std::optional<std::string> action,
                                        std::optional<std::string> email, std::optional<std::string> company,
                                        std::int64_t page) {
  auto api = sl().get<services::ApiService>();
  std::optional<Json> reply =
      co_await api->fetchAuditPage(std::move(action), std::move(email), std::move(company), page);
  // A slower reply of an earlier filter or page must not overwrite the newest one.
  if (ticket != readTicket_) co_return;
  // The ticket was compared first, so a late failure of an older request cannot replace a newer
  // result either. logs_ and the page counters stay as they were.
  if (!reply) {
    listState_ = ListState::Failed;
    showList();
    co_return;
  }
  logs_.clear();
  // A reply without a "logs" array counts as an empty page, and the list then shows its "nothing
  // found" text.
  if (reply->contains("logs") && (*reply)["logs"].is_array()) {
    for (const Json& record : (*reply)["logs"]) logs_.push_back(record);
  }
  // Missing or non-integer fields fall back to no records and page 1 of 1, which also hides the
  // page arrows.
  total_ = auditInteger(*reply, "total", 0);
  currentPage_ = auditInteger(*reply, "page", 1);
  totalPages_ = auditInteger(*reply, "totalPages", 1);
  listState_ = ListState::Shown;
  showList();
  // The header's sentence uses total_, so it has to follow each page read.
  showHeader();
}

// Redraws the whole header from the stored state. Call it after any change to total_,
// integrityResult_, verifyFailed_, verifying_ or exporting_; nothing else brings the buttons back
// from their waiting labels.
void AuditLogTab::showHeader() {
  const bool valid = chainShownValid();
  headerIcon_.set_text(valid ? "🔒" : "🔓");
  auditColorLabel(headerTitle_, valid ? "#00C853" : "#FF1744", true);
  std::int64_t count = total_;
  // Once a check has reported an integer total, that number takes precedence over the total of the
  // page last read.
  if (integrityResult_ && integrityResult_->contains("totalLogs") &&
      (*integrityResult_)["totalLogs"].is_number_integer()) {
    count = (*integrityResult_)["totalLogs"].get<std::int64_t>();
  }
  if (count > 0) {
    headerText_.set_text(std::to_string(count) +
                         " eventos protegidos e validados com assinatura SHA-256 contínua (WORM) para compliance LGPD, "
                         "GDPR e ISO 27001.");
  } else {
    headerText_.set_text(
        "Todos os eventos administrativos são assinados criptograficamente em cadeia contínua para compliance LGPD, "
        "GDPR e ISO 27001.");
  }
  if (verifyFailed_) {
    verifyError_.set_text("Falha ao verificar a integridade.");
    auditColorLabel(verifyError_, "#FF1744", false);
    verifyError_.show();
  } else {
    verifyError_.hide();
  }
  verify_.set_sensitive(!verifying_);
  verify_.set_label(verifying_ ? "Validando..." : "Verificar Integridade");
  export_.set_sensitive(!exporting_);
  export_.set_label(exporting_ ? "Exportando..." : kExportTitle);
}

// Rebuilds the list for the current listState_. The widgets belong to listWidgets_, not to the
// box, so they are first taken out of the box and then destroyed by clearing the vector.
void AuditLogTab::showList() {
  for (Gtk::Widget* child : list_.get_children()) list_.remove(*child);
  listWidgets_.clear();
  if (listState_ == ListState::Loading) {
    auto spinner = std::make_unique<Gtk::Spinner>();
    spinner->get_accessible()->set_name("Carregando registros de auditoria");
    spinner->start();
    list_.pack_start(*spinner, Gtk::PACK_SHRINK);
    listWidgets_.push_back(std::move(spinner));
  } else if (listState_ == ListState::Failed) {
    Gtk::Label& failure = auditLabel(listWidgets_, "Falha ao carregar registros de auditoria.");
    auditColorLabel(failure, "#FF1744", false);
    failure.set_xalign(0.5);
    list_.pack_start(failure, Gtk::PACK_SHRINK);
    auto retry = std::make_unique<Gtk::Button>("Tentar Novamente");
    retry->set_halign(Gtk::ALIGN_CENTER);
    retry->get_accessible()->set_name("Tentar Novamente");
    retry->signal_clicked().connect([this] { load(); });
    list_.pack_start(*retry, Gtk::PACK_SHRINK);
    listWidgets_.push_back(std::move(retry));
  } else if (logs_.empty()) {
    Gtk::Label& title = auditLabel(listWidgets_, "Nenhum registro de auditoria encontrado");
    title.set_xalign(0.5);
    list_.pack_start(title, Gtk::PACK_SHRINK);
    Gtk::Label& hint =
        auditLabel(listWidgets_, "Ações administrativas executadas neste tenant aparecerão aqui automaticamente.");
    hint.set_xalign(0.5);
    list_.pack_start(hint, Gtk::PACK_SHRINK);
  } else {
    // The index given to each card is its place in logs_. It stays right because loadPage()
    // rebuilds the cards straight after it refills logs_.
    for (size_t i = 0; i < logs_.size(); ++i) {
      std::unique_ptr<Gtk::Widget> card = recordCard(i);
      list_.pack_start(*card, Gtk::PACK_SHRINK);
      listWidgets_.push_back(std::move(card));
    }
  }
  list_.show_all_children();
  showPagination();
}

void AuditLogTab::showPagination() {
  // The arrows show only for a loaded list with more than one page, so no page can be turned while
  // a read is running or after it failed.
  const bool paged = listState_ == ListState::Shown && totalPages_ > 1;
  pageLabel_.set_text("Página " + std::to_string(currentPage_) + " de " + std::to_string(totalPages_));
  previous_.set_sensitive(currentPage_ > 1);
  next_.set_sensitive(currentPage_ < totalPages_);
  pagination_.set_visible(paged);
}

// Builds one record as a flat button, so that the whole card can be clicked or reached by
// keyboard. The click handler keeps the index and not the reference, which is used only while the
// card is being built.
std::unique_ptr<Gtk::Widget> AuditLogTab::recordCard(size_t index) {
  const Json& record = logs_[index];
  const std::string action = auditText(record, "action", "UNKNOWN");
  const std::string hash = auditText(record, "hash", "");
  auto card = std::make_unique<Gtk::Button>();
  card->set_relief(Gtk::RELIEF_NONE);
  card->get_style_context()->add_class("audit-record");
  auto body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto what = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto code = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*code, action);
  code->set_name("audit-action");
  code->get_style_context()->add_class("monospace");
  auditColorLabel(*code, actionColor(action), true);
  what->pack_start(*code, Gtk::PACK_SHRINK);
  auto date = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*date, localDate(auditText(record, "timestamp", "")));
  date->set_name("audit-date");
  what->pack_start(*date, Gtk::PACK_SHRINK);
  auto chip = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*chip, shortHash(hash));
  chip->set_name("audit-hash");
  // The chip shows the shortened hash; the full one is in the tooltip and in the details.
  chip->set_tooltip_text("Hash Criptográfico SHA-256: " + hash);
  // At the row's end, or below the action when the row is narrow.
  chip->set_hexpand(true);
  chip->set_halign(Gtk::ALIGN_END);
  body->pack_start(*makeWrappingRow(*what, *chip, 8), Gtk::PACK_SHRINK);
  auto who = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*who, "👤 " + auditText(record, "actorEmail", "system") + " (" +
                               auditText(record, "actorRole", "system") + ")   🌐 " +
                               auditText(record, "ipAddress", "N/A"));
  who->set_name("audit-actor");
  who->set_xalign(0);
  body->pack_start(*who, Gtk::PACK_SHRINK);
  card->add(*body);
  // The button holds a box and no label, so it needs a name of its own, here the action and the
  // actor.
  card->get_accessible()->set_name(action + " " + auditText(record, "actorEmail", "system"));
  card->signal_clicked().connect([this, index] { openDetails(index); });
  return card;
}

void AuditLogTab::openDetails(size_t index) {
  // The index comes from a card, and logs_ may have become shorter since that card was made.
  if (index >= logs_.size()) return;
  // A copy, which the builder captures too: a later read may refill logs_ while the dialog is
  // being opened or is on screen.
  const Json record = logs_[index];
  ui::DialogBuilder<bool> builder = [record](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    box->set_name("audit-details");
    box->set_border_width(16);
    box->get_style_context()->add_class("dialog");
    const std::string action = auditText(record, "action", "UNKNOWN");
    auto head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto code = Gtk::make_managed<Gtk::Label>();
    ui::PlainText::set(*code, action);
    auditColorLabel(*code, actionColor(action), true);
    head->pack_start(*code, Gtk::PACK_SHRINK);
    head->pack_start(*Gtk::make_managed<Gtk::Label>("Detalhes do Registro"), Gtk::PACK_SHRINK);
    auto close = Gtk::make_managed<Gtk::Button>();
    close->set_image_from_icon_name("window-close-symbolic");
    close->get_accessible()->set_name("Fechar");
    // The handler outlives the builder, so it keeps its own copy of the handle.
    close->signal_clicked().connect([handle] { handle.close(true); });
    head->pack_end(*close, Gtk::PACK_SHRINK);
    box->pack_start(*head, Gtk::PACK_SHRINK);
    // Adds one line with a name and a value. The reference to `box` is valid only while the
    // builder runs, so this helper must not be stored in a handler.
    auto row = [&box](const std::string& label, const std::string& value) {
      auto line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      auto name = Gtk::make_managed<Gtk::Label>(label);
      name->set_xalign(0);
      // The fixed minimum width lines the values up in a column.
      name->set_size_request(140, -1);
      line->pack_start(*name, Gtk::PACK_SHRINK);
      auto shown = Gtk::make_managed<Gtk::Label>();
      ui::PlainText::set(*shown, value);
      shown->set_xalign(0);
      shown->set_selectable(true);
      shown->set_line_wrap(true);
      shown->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
      line->pack_start(*shown, Gtk::PACK_EXPAND_WIDGET);
      box->pack_start(*line, Gtk::PACK_SHRINK);
    };
    // The record card's rule: an absent part reads "system".
    row("Autor:", auditText(record, "actorEmail", "system") + " (" + auditText(record, "actorRole", "system") + ")");
    row("Endereço IP:", auditText(record, "ipAddress", "N/A"));
    row("Empresa / Tenant:", auditText(record, "company_id", "N/A"));
    // The row appears only for an object with content; for anything else it is left out.
    if (record.contains("targetResource") && record["targetResource"].is_object() &&
        !record["targetResource"].empty()) {
      const Json& target = record["targetResource"];
      std::string name = auditText(target, "resourceName", "");
      // auditText() gives "" for an absent name, so one test covers both an absent and an empty
      // name. A target of type "USER" with only the id "42" reads "USER: 42".
      if (name.empty()) name = auditText(target, "resourceId", "");
      row("Recurso Afetado:", auditText(target, "resourceType", "") + ": " + name);
    }
    // Headings read from the left edge, as the rows above them.
    auto heading = [&box](const char* text) {
      auto label = Gtk::make_managed<Gtk::Label>(text);
      label->set_xalign(0);
      box->pack_start(*label, Gtk::PACK_SHRINK);
      return label;
    };
    heading("Dados / Modificações:");
    std::string details;
    // One line for each entry, in the order of the reply, as ordered_json keeps it. Strings appear
    // bare and nested values as JSON: {"role":"ADMIN","limit":5} gives "role: ADMIN" and below it
    // "limit: 5".
    if (record.contains("details") && record["details"].is_object() && !record["details"].empty()) {
      for (auto it = record["details"].begin(); it != record["details"].end(); ++it) {
        if (!details.empty()) details += "\n";
        details += it.key() + ": " + auditPlain(it.value());
      }
    } else {
      details = "Sem detalhes adicionais.";
    }
    auto detailsLabel = Gtk::make_managed<Gtk::Label>();
    ui::PlainText::set(*detailsLabel, details);
    detailsLabel->set_name("audit-details-data");
    detailsLabel->get_style_context()->add_class("monospace");
    detailsLabel->set_xalign(0);
    detailsLabel->set_selectable(true);
    // Values without spaces (ids, tokens) break anywhere rather than widen the card.
    detailsLabel->set_line_wrap(true);
    detailsLabel->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    box->pack_start(*detailsLabel, Gtk::PACK_SHRINK);
    heading("Cadeia Criptográfica (SHA-256):");
    // `color` goes to auditColorLabel(), so it has to be one of the colours listed in auditInks().
    auto hashBox = [&box, &heading](const char* label, const std::string& hash, const char* color, const char* name) {
      heading(label)->get_style_context()->add_class("dim-label");
      auto value = Gtk::make_managed<Gtk::Label>();
      ui::PlainText::set(*value, hash);
      value->set_name(name);
      value->set_selectable(true);
      value->set_xalign(0);
      // A hash has no spaces: it breaks between any two characters.
      value->set_line_wrap(true);
      value->set_line_wrap_mode(Pango::WRAP_CHAR);
      value->get_style_context()->add_class("monospace");
      auditColorLabel(*value, color, false);
      box->pack_start(*value, Gtk::PACK_SHRINK);
    };
    // The record's own hash and that of the record before it stand together, so a reader can
    // compare the link with the neighbouring record.
    hashBox("Hash Atual:", auditText(record, "hash", ""), "#00E676", "audit-hash-current");
    hashBox("Hash Anterior (Elo):", auditText(record, "previousHash", ""), "#9E9E9E", "audit-hash-previous");
    box->show_all();
    return box;
  };
  // Nothing waits for the dialog's result; it runs on its own until it is closed.
  async::detach(ui::showDialog<bool>(*this, std::move(builder)));
}

// The flag is tested and set before the first suspension, so a second click while the check runs
// returns at once.
async::Task<void> AuditLogTab::verifyChain() {
  if (verifying_) co_return;
  verifying_ = true;
  showHeader();
  auto api = sl().get<services::ApiService>();
  std::optional<nlohmann::json> reply = co_await api->verifyAuditIntegrity(effectiveCompanyId());
  // Cleared before the branches, so that both redraws give the button back.
  verifying_ = false;
  if (!reply) {
    // The last verdict stays: a failed check must not turn a broken chain green.
    verifyFailed_ = true;
    showHeader();
    co_return;
  }
  verifyFailed_ = false;
  // Kept beyond this call: showHeader() reads the verdict and the total from it on each redraw,
  // until the next successful check replaces it.
  integrityResult_ = Json(*reply);
  showHeader();
  const Json& result = *integrityResult_;
  // The success message needs an explicit boolean true.
  const bool valid = result.contains("isValid") && result["isValid"].is_boolean() && result["isValid"].get<bool>();
  if (valid) {
    // auditPlain() accepts the count as a number or as a string; an absent one leaves its place in
    // the message empty.
    const std::string count = result.contains("totalLogs") ? auditPlain(result["totalLogs"]) : "";
    ui::SnackBar::show(*this, "Cadeia SHA-256 Íntegra! Todos os " + count + " registros conferem.", ui::colors::green);
  } else {
    const std::string broken = result.contains("brokenAt") ? auditPlain(result["brokenAt"]) : "";
    ui::SnackBar::show(*this, "Alerta: Quebra de integridade detectada no registro " + broken + ".", ui::colors::red);
  }
}

// Fetches the CSV for the filters as they are now; no page is sent. exporting_ stays set when this
// task ends well, because saveCsv() still has the file dialog and the writing ahead and clears it
// itself.
async::Task<void> AuditLogTab::exportCsv() {
  if (exporting_) co_return;
  exporting_ = true;
  showHeader();
  auto api = sl().get<services::ApiService>();
  std::optional<std::string> csv =
      co_await api->exportAuditLogs(actionFilterValue(), emailFilterValue(), effectiveCompanyId());
  // saveCsv() is not reached on this path, so the flag is cleared here.
  if (!csv) {
    exporting_ = false;
    showHeader();
    ui::SnackBar::show(*this, "Falha ao exportar relatório CSV.", ui::colors::red);
    co_return;
  }
  // Counted on the text as the server sent it.
  const std::int64_t count = csvRecordCount(*csv);
  // Not part of this task: the tab's scope would close the dialog with the tab.
  async::detach(saveCsv(this, lifetime_.weak(), std::move(*csv), count));
}

// Static, with the tab as a plain pointer and a weak token beside it: the tab may be destroyed
// while the file dialog is open. `tab` may be used only after the token has been checked. The text
// is taken by value, so that it lives as long as this task.
async::Task<void> AuditLogTab::saveCsv(AuditLogTab* tab, async::LifetimeToken::Weak alive, std::string csv,
                                       std::int64_t count) {
  std::string failure;
  bool written = false;
  try {
    // Thrown into the handler below, so that a missing file dialog ends like a failed write: flag
    // cleared and failure message shown.
    if (!sl().isRegistered<services::FileChooser>()) throw std::runtime_error("no save dialog available");
    std::shared_ptr<services::FileChooser> chooser = sl().get<services::FileChooser>();
    services::SaveFileOptions options;
    options.title = kExportTitle;
    options.suggestedName = exportFileName();
    options.filters.push_back({"CSV", {"*.csv"}, {"text/csv"}});
    std::optional<std::filesystem::path> path = co_await chooser->saveFile(std::move(options));
    // An empty path means that no place was chosen. Then `written` stays false and `failure`
    // empty, and the export ends without a message.
    if (path) {
      // The place was chosen: the file is written even if the tab has gone.
      std::string content = CsvFormulaGuard::neutralise(csv);
      std::filesystem::path target = *path;
      co_await TrainingReportExport::writeFile(std::move(target), std::move(content));
      // Reached only when the write has finished without throwing.
      written = true;
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // Checked after the last suspension and before the first use of `tab`. If the tab has gone there
  // is no flag to clear and nowhere to show a message.
  if (!alive.alive()) co_return;
  tab->exporting_ = false;
  tab->showHeader();
  if (written) {
    ui::SnackBar::show(
        *tab, "Relatório CSV para Compliance LGPD exportado com sucesso (" + std::to_string(count) + " registros).",
        ui::colors::green);
  } else if (!failure.empty()) {
    ui::SnackBar::show(*tab, "Falha ao exportar relatório CSV.", ui::colors::red);
  }
}

}  // namespace quorlen::app
