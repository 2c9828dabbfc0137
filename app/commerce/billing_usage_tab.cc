/*
 * Fills the usage page with four figure cards, a month-by-month history and the usage limits. Two
 * flows feed it. reload() starts loadMetrics(), which reads figures and history together, stores
 * them with their failure flags and then redraws through showMetrics() and showHistory(). The
 * limits come from the session's config notifier, and showUsage() redraws them when it fires. The
 * show methods draw from stored state alone, so that state has to be set before they are called. A
 * change of width reflows the cards on an idle, through relayout_.
 */
#include "app/commerce/billing_usage_tab.h"

#include <algorithm>
#include <cmath>

#include <atkmm/object.h>
#include <gtkmm/image.h>
#include <gtkmm/levelbar.h>

#include "app/core/controls/activity_spinner.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/locale.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/theme/color.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_disposal.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {

using nlohmann::json;

namespace {

constexpr ui::Color kBillingGreen{0xFF00E676};

// Null when no auth service is registered; callers test for that and go on without a session.
std::shared_ptr<services::AuthService> billingSession() {
  return sl().isRegistered<services::AuthService>() ? sl().get<services::AuthService>() : nullptr;
}

// A figure in its own text form; 0 when absent.
std::string billingFigure(const json& map, const char* key) {
  // Anything but an object counts as having no figures, so a reply without a "metrics" part reads
  // as zeros.
  if (!map.is_object()) return "0";
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return "0";
  // dump() would put quotes around a string, so strings are taken as they are: both "12" and 12
  // give 12.
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Packs a new label into the box, which then owns it, and returns it for further styling. An empty
// css adds no style.
Gtk::Label* billingLabel(Gtk::Box& box, const std::string& text, const std::string& css) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_halign(Gtk::ALIGN_START);
  ui::ShortenedText::ellipsize(*label);
  if (!css.empty()) ui::addWidgetCss(*label, css);
  box.pack_start(*label, Gtk::PACK_SHRINK);
  return label;
}

}  // namespace

BillingUsageTab::BillingUsageTab() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("billing-usage-tab");

  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  LocalizationScope::applyTexts(
      title_, [this](const AppLocalizations& texts) { ui::PlainText::set(title_, texts.usageTitle()); });
  title_.set_halign(Gtk::ALIGN_START);
  ui::addWidgetCss(title_, "* { font-size: 24px; font-weight: bold; }");
  heading->pack_start(title_, Gtk::PACK_SHRINK);
  ui::PlainText::set(subtitle_, "Transparência de consumo, quotas contratuais e engajamento da equipe.");
  subtitle_.set_halign(Gtk::ALIGN_START);
  subtitle_.set_line_wrap(true);
  subtitle_.get_style_context()->add_class("dim-label");
  heading->pack_start(subtitle_, Gtk::PACK_SHRINK);
  header_.pack_start(*heading, Gtk::PACK_EXPAND_WIDGET);
  refresh_.set_image_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
  refresh_.set_tooltip_text("Recarregar Métricas");
  refresh_.get_accessible()->set_name("Recarregar Métricas");
  refresh_.set_valign(Gtk::ALIGN_CENTER);
  refresh_.signal_clicked().connect([this] { reload(); });
  header_.pack_end(refresh_, Gtk::PACK_SHRINK);
  column_.pack_start(header_, Gtk::PACK_SHRINK);

  failure_.set_halign(Gtk::ALIGN_START);
  ui::addWidgetCss(failure_, "* { color: #FF5252; }");
  column_.pack_start(failure_, Gtk::PACK_SHRINK);

  auto spinner = std::make_unique<ActivitySpinner>(32);
  // A plain pointer for starting and stopping the spinner; ownership passes to the stack through
  // Gtk::manage below.
  metricsSpinner_ = spinner.get();
  metricsSpinner_->set_halign(Gtk::ALIGN_CENTER);
  metricsSpinner_->setSpokenName([](const AppLocalizations& texts) { return texts.usageLoadingMetrics(); });
  metricsStack_.add(*Gtk::manage(spinner.release()), "loading");
  grid_.set_selection_mode(Gtk::SELECTION_NONE);
  grid_.set_homogeneous(true);
  grid_.set_row_spacing(16);
  grid_.set_column_spacing(16);
  // Equal minimum and maximum pin the number of cards per line, where a flow box would otherwise
  // choose within the range by itself.
  grid_.set_min_children_per_line(columns_);
  grid_.set_max_children_per_line(columns_);
  metricsStack_.add(grid_, "metrics");
  // Lets the stack take the size of the visible page, so the spinner does not reserve the full
  // height of the cards.
  metricsStack_.set_hhomogeneous(false);
  metricsStack_.set_vhomogeneous(false);
  column_.pack_start(metricsStack_, Gtk::PACK_SHRINK);

  auto usageSpinner = std::make_unique<ActivitySpinner>(32);
  usageSpinner_ = usageSpinner.get();
  usageSpinner_->set_halign(Gtk::ALIGN_CENTER);
  usageSpinner_->setSpokenName([](const AppLocalizations& texts) { return texts.usageLoadingLimits(); });
  usageStack_.add(*Gtk::manage(usageSpinner.release()), "loading");
  usageStack_.add(usage_, "cards");
  usageStack_.set_vhomogeneous(false);
  column_.pack_start(usageStack_, Gtk::PACK_SHRINK);

  history_.get_style_context()->add_class("consumption-history");
  column_.pack_start(history_, Gtk::PACK_SHRINK);

  column_.property_margin() = 24;
  scroller_.add(column_);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // These two have to be hidden after show_all(), which would reveal them again.
  failure_.hide();
  history_.hide();
  showMetrics();
  // Draws the limits the session already holds; the listener below redraws them when the notifier
  // reports a change. Without a session the spinner stays.
  showUsage();
  if (auto auth = billingSession()) ui::WidgetLifetime::listen(*this, auth->configNotifier(), [this] { showUsage(); });
  reload();
}

// The idle callback and the loading coroutine both use this object, so neither may run once it is
// gone.
BillingUsageTab::~BillingUsageTab() {
  relayout_.disconnect();
  tasks_.cancelAll();
}

bool BillingUsageTab::open() const { return ui::WidgetLifetime::pageShown(*this); }

// The session's own company id comes first, if it is set and not empty, then the one on the
// signed-in user. With neither, both reads are started with no id.
std::optional<std::string> BillingUsageTab::currentCompanyId() {
  auto auth = billingSession();
  if (!auth) return std::nullopt;
  if (auth->companyId() && !auth->companyId()->empty()) return auth->companyId();
  if (auth->currentUser() && auth->currentUser()->companyId()) return auth->currentUser()->companyId();
  return std::nullopt;
}

// Share of the bar to fill, relative to the busiest month: 30 of 120 minutes gives 0.25. The floor
// of 0.05 leaves a sliver visible for a month with 0 minutes, and the lower bound of 1 on the
// scale rules out a division by zero.
double BillingUsageTab::historyShare(double minutes, double scale) {
  return std::clamp(minutes / std::max(1.0, scale), 0.05, 1.0);
}

void BillingUsageTab::reload() {
  // Set before showMetrics(), which then shows the spinner and hides an earlier failure line.
  loading_ = true;
  showMetrics();
  tasks_.spawn(loadMetrics());
}

async::Task<void> BillingUsageTab::loadMetrics() {
  // Numbers this read. If a second reload starts while read 1 is waiting, generation_ becomes 2
  // and read 1 drops its results below, whichever finishes first.
  const std::uint64_t generation = ++generation_;
  auto api = sl().get<services::ApiService>();
  const std::optional<std::string> company = currentCompanyId();
  // Both start before either is awaited.
  async::Task<std::optional<json>> metricsRead = api->fetchTenantMetrics(company);
  async::Task<std::optional<json>> historyRead = api->fetchConsumptionHistory(company);
  std::optional<json> metrics = co_await metricsRead;
  std::optional<json> history = co_await historyRead;
  // Tested before any member is written, so a late or outdated read leaves the stored state alone.
  if (!open() || generation != generation_) co_return;
  metrics_ = std::move(metrics);
  consumption_ = std::move(history);
  // An empty optional means that the read failed. The two are judged apart, so the history can
  // fail while the figures are still shown.
  metricsFailed_ = !metrics_;
  historyFailed_ = !consumption_;
  // Cleared before the redraw, as showMetrics() stops at the spinner while it is set.
  loading_ = false;
  showMetrics();
  showHistory();
}

// Redraws the failure line and then either the spinner or the four cards, which are built anew
// each time.
void BillingUsageTab::showMetrics() {
  // Each read that failed is named: the history's failure is not the figures'.
  std::string failure;
  if (metricsFailed_) failure = kLoadFailed;
  if (historyFailed_) {
    const AppLocalizations* l10n = AppLocalizations::of(*this);
    // Joins the two messages with a line break when both reads failed, and falls back to
    // Portuguese where no localizations are found for this widget.
    failure += std::string(failure.empty() ? "" : "\n") +
               (l10n ? *l10n : lookupAppLocalizations(Locale("pt"))).usageHistoryFailed();
  }
  ui::PlainText::set(failure_, failure);
  failure_.set_visible(!loading_ && !failure.empty());
  if (loading_) {
    metricsStack_.set_visible_child("loading");
    metricsSpinner_->start();
    return;
  }
  metricsSpinner_->stop();
  ui::WidgetDisposal::takeOutChildren(grid_);
  // metricLabels_ points into the cards just taken out, so it is emptied along with them.
  metricLabels_.clear();
  // Separates a failed read from a missing figure: without metrics the cards show kUnknown, while
  // a successful read that lacks a key shows 0.
  const bool known = metrics_.has_value();
  const json figures =
      known && metrics_->is_object() && metrics_->contains("metrics") ? (*metrics_)["metrics"] : json();
  auto figure = [&](const char* key) { return known ? billingFigure(figures, key) : std::string(kUnknown); };
  // Adds the unit to known values only: 340 becomes "340 min", but kUnknown stands alone.
  auto withUnit = [&](const char* key, const std::string& unit) {
    return known ? figure(key) + unit : std::string(kUnknown);
  };
  struct Card {
    std::string title, value, subtitle;
    const char* icon;
    ui::Color color;
  };
  const Card cards[4] = {
      {"Tempo de Treinamento (Mês)", withUnit("totalWatchMinutesMonth", " min"),
       "Total acumulado: " + withUnit("totalWatchMinutesAllTime", " min"), "media-playback-start-symbolic",
       ui::Color(0xFF00E676)},
      {"Alunos Ativos (30 dias)", withUnit("activeLearners30d", " alunos"), "Engajamento no período",
       "system-users-symbolic", ui::Color(0xFF2979FF)},
      {"Certificados Emitidos", figure("totalCertificates"), "Conclusões de trilha", "emblem-ok-symbolic",
       ui::Color(0xFFFFD600)},
      {"Vídeos no Catálogo", withUnit("totalVideos", " aulas"), "Conteúdos disponíveis", "video-x-generic-symbolic",
       ui::Color(0xFFB388FF)},
  };
  for (const Card& card : cards) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    ui::addWidgetCss(*box, "* { background-color: @slate_panel; border-radius: 16px; padding: 16px; }");
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    // Each card adds title, value and subtitle in this order; metricTexts() reads the list back in
    // threes.
    metricLabels_.push_back(billingLabel(*top, card.title, "* { font-size: 13px; }"));
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(card.icon, Gtk::ICON_SIZE_MENU);
    ui::addWidgetCss(*icon, "* { color: " + card.color.css() + "; background-color: " +
                                card.color.withOpacity(0.15).css() + "; border-radius: 50%; padding: 6px; }");
    top->pack_end(*icon, Gtk::PACK_SHRINK);
    box->pack_start(*top, Gtk::PACK_SHRINK);
    metricLabels_.push_back(billingLabel(*box, card.value, "* { font-size: 26px; font-weight: bold; }"));
    Gtk::Label* sub = billingLabel(*box, card.subtitle, "* { font-size: 11px; }");
    sub->get_style_context()->add_class("dim-label");
    metricLabels_.push_back(sub);
    grid_.add(*box);
  }
  grid_.show_all();
  metricsStack_.set_visible_child("metrics");
}

// Rebuilds the history block, or hides it when the read failed or its "history" is missing, not an
// array or empty.
void BillingUsageTab::showHistory() {
  ui::WidgetDisposal::takeOutChildren(history_);
  historyLines_.clear();
  // Points into consumption_ and does not copy it, so consumption_ must not be replaced while the
  // rows are being drawn.
  const json* rows = nullptr;
  if (consumption_ && consumption_->is_object()) {
    auto it = consumption_->find("history");
    if (it != consumption_->end() && it->is_array() && !it->empty()) rows = &*it;
  }
  if (!rows) {
    history_.hide();
    return;
  }
  // A row that is not an object, or whose minutes are absent or not a number, counts as 0 and
  // still gets its line.
  auto minutesOf = [](const json& row) {
    auto it = row.is_object() ? row.find("watchMinutes") : row.end();
    return row.is_object() && it != row.end() && it->is_number() ? it->get<double>() : 0.0;
  };
  // The busiest month sets the full width: with rows of 30, 60 and 120 minutes the scale is 120
  // and the shares are 0.25, 0.5 and 1. It starts at 1 so that a history of zeros still has a
  // usable scale.
  double scale = 1.0;
  for (const json& row : *rows) scale = std::max(scale, minutesOf(row));

  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("x-office-spreadsheet-symbolic", Gtk::ICON_SIZE_MENU);
  head->pack_start(*icon, Gtk::PACK_SHRINK);
  billingLabel(*head, "Histórico de Consumo (Últimos 6 Meses)", "* { font-weight: bold; font-size: 16px; }");
  history_.pack_start(*head, Gtk::PACK_SHRINK);
  Gtk::Label* lead =
      billingLabel(history_, "Evolução do tempo de treinamento assistido e tokens de IA processados mês a mês.", "");
  lead->get_style_context()->add_class("dim-label");

  for (const json& row : *rows) {
    HistoryLine line;
    line.month = row.is_object() && row.contains("monthLabel") && !row["monthLabel"].is_null()
                     ? (row["monthLabel"].is_string() ? row["monthLabel"].get<std::string>() : row["monthLabel"].dump())
                     : "";
    const double minutes = minutesOf(row);
    line.share = historyShare(minutes, scale);
    // Rounded for the text alone, while the bar uses the exact value: 12.5 minutes reads "13 min".
    line.minutes = std::to_string(std::llround(minutes)) + " min";
    line.tokens = billingFigure(row, "aiTokens") + " tokens IA";
    line.sessions = "(" + billingFigure(row, "sessions") + " sessões)";

    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    Gtk::Label* month = billingLabel(*box, line.month, "");
    // The requested width gives short and long month names the same column, so the bars start in
    // line.
    month->set_size_request(70, -1);
    auto* bar = Gtk::make_managed<Gtk::LevelBar>();
    bar->set_min_value(0);
    // The range matches historyShare(), which stays between 0.05 and 1.
    bar->set_max_value(1);
    bar->set_value(line.share);
    bar->set_valign(Gtk::ALIGN_CENTER);
    // The bar has no text of its own, so the month serves as its name for screen readers.
    bar->get_accessible()->set_name(line.month);
    ui::addWidgetCss(*bar, "block.filled { background-color: " + kBillingGreen.css() +
                               "; } block.empty { background-color: rgba(255,255,255,0.08); }");
    box->pack_start(*bar, Gtk::PACK_EXPAND_WIDGET);
    Gtk::Label* mins = billingLabel(*box, line.minutes, "* { color: " + ui::inkCss(kBillingGreen) + "; }");
    mins->set_size_request(100, -1);
    mins->set_xalign(1);
    billingLabel(*box, line.tokens,
                 "* { background-color: rgba(179,136,255,0.15); border-radius: 8px; padding: 2px 8px; }");
    billingLabel(*box, line.sessions, "")->get_style_context()->add_class("dim-label");
    history_.pack_start(*box, Gtk::PACK_SHRINK);
    // Keeps what was drawn, one entry per row in the same order; the line is moved, so it must not
    // be read after this.
    historyLines_.push_back(std::move(line));
  }
  history_.show_all();
}

void BillingUsageTab::showUsage() {
  auto auth = billingSession();
  const json usage = auth ? auth->configNotifier().value().usageLimits() : json::object();
  // Empty limits are treated as not yet arrived: the old cards are cleared and the spinner runs
  // until the notifier brings some.
  if (!usage.is_object() || usage.empty()) {
    usage_.setUsage(json::object());
    usageStack_.set_visible_child("loading");
    usageSpinner_->start();
    return;
  }
  usageSpinner_->stop();
  usage_.setUsage(usage);
  usageStack_.set_visible_child("cards");
}

// Relies on the child name "loading" given to the spinner in the constructor.
bool BillingUsageTab::showsUsageSpinner() const { return usageStack_.get_visible_child_name() == "loading"; }

std::vector<std::string> BillingUsageTab::metricTexts() const {
  std::vector<std::string> texts;
  // Twelve labels give i = 0, 3, 6 and 9, one "title|value|subtitle" text per card. Writing i + 2
  // on the left avoids subtracting from an unsigned size, which would wrap for an empty list.
  for (std::size_t i = 0; i + 2 < metricLabels_.size(); i += 3) {
    texts.push_back(metricLabels_[i]->get_text().raw() + "|" + metricLabels_[i + 1]->get_text().raw() + "|" +
                    metricLabels_[i + 2]->get_text().raw());
  }
  return texts;
}

void BillingUsageTab::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  const int columns = columnsFor(allocation.get_width());
  // One waiting idle is enough for several width changes, because it measures the width when it
  // runs.
  if (columns == columns_ || relayout_.connected()) return;
  // Not inside the allocation: the grid lays itself out again on an idle.
  relayout_ = Glib::signal_idle().connect([this] {
    // Worked out again from the current width, which may have changed since the idle was queued.
    columns_ = columnsFor(get_allocated_width());
    grid_.set_min_children_per_line(columns_);
    grid_.set_max_children_per_line(columns_);
    // Returning false removes the idle, so relayout_ no longer counts as connected and a later
    // width change can queue another.
    return false;
  });
}

}  // namespace quorlen::app
