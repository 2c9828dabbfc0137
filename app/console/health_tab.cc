/*
 * Drives a GTK tab that shows backend health: component cards, a time-series chart, recent
 * incidents, and buttons for test alerts, a digest and a self-diagnosis. Public actions spawn
 * coroutines on tasks_; these change the member state and then call render(), which rebuilds the
 * whole body once from an idle handler. The body is a spinner, an error column or the report,
 * picked from loading_ and error_. Two generation counters decide whether a late reply may still
 * be stored, one for health loads and one for series reads. Each coroutine must check its lifetime
 * token after an await before it touches the tab again, and snack bars are shown just while the
 * tab is on its page.
 */
#include "app/console/health_tab.h"

#include <iterator>
#include <tuple>

#include <atkmm/object.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include "app/console/health_report.h"
#include "app/console/operators_service.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/controls/wrapping_row.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/pull_to_refresh.h"
#include "platform/ui/widgets/widget_disposal.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {

using nlohmann::json;

namespace {

constexpr ui::Color kHealthSuccess{0xFF00C853};
// Each string is at once the chip's label, the argument of the series request and the key in
// windowChips_. The starting value of window_, "24h", has to be in this list for a chip to be
// highlighted at first.
constexpr const char* kHealthWindows[] = {"6h", "12h", "24h"};

// Packs a wrapping, left-aligned label into the box and returns it so that the caller can restyle
// it. The label is managed, so the container it is packed into owns it.
Gtk::Label* healthLabel(Gtk::Box& box, const std::string& text, const std::string& css = {}) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_halign(Gtk::ALIGN_START);
  label->set_line_wrap(true);
  // halign places the label within its box; xalign places the text within the label, which matters
  // once the label is wider than its lines.
  label->set_xalign(0);
  if (!css.empty()) ui::addWidgetCss(*label, css);
  box.pack_start(*label, Gtk::PACK_SHRINK);
  return label;
}

Gtk::Box* healthCardBox() {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  ui::addWidgetCss(*card, "* { background-color: #1E293B; border-radius: 16px; padding: 16px; }");
  // Dark in either scheme: its text stays light.
  card->get_style_context()->add_class("on-dark");
  return card;
}

// The accessible name repeats the visible text, so a button whose text depends on state, such as
// the digest button, gets both from one argument.
Gtk::Button* healthButton(const std::string& text) {
  auto* button = Gtk::make_managed<Gtk::Button>(text);
  button->get_accessible()->set_name(text);
  return button;
}

}  // namespace

// The key does double duty: it is the value metric_ holds and the key handed to the chart along
// with the points. The statsKey is a separate name inside the reply's "stats" object, so
// "hitRatePercent" finds its figures under "hitRate". The first row is the fallback for an unknown
// metric_, and the table must not become empty because front() is called on it.
const std::vector<HealthTab::Metric>& HealthTab::metrics() {
  static const std::vector<Metric> rows = {
      {"memoryUsedMB", "💾 RAM (MB)", 0xFF00E5FF, "MB", "memory"},
      {"mongoLatencyMs", "🗄️ MongoDB (ms)", 0xFF00E676, "ms", "mongo"},
      {"redisLatencyMs", "⚡ Redis Cloud (ms)", 0xFFFFB300, "ms", "redis"},
      {"hitRatePercent", "🎯 Hit Rate (%)", 0xFFE040FB, "%", "hitRate"},
  };
  return rows;
}

// Sets loading_ without starting a request, so the spinner stays until the owner calls reload()
// and that load ends. The first body is built directly, not from the idle handler, so body_ is set
// once construction is over.
HealthTab::HealthTab() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("health-tab");
  // The owner starts the first load with the tab: the first frame shows its spinner.
  loading_ = true;
  updateChart();
  renderNow();
}

// The idle handler and the tasks both hold a plain pointer to this tab, so both are stopped first.
// The chart is a member and not a managed widget, so it is taken out of its card before the
// members and the box go.
HealthTab::~HealthTab() {
  renderIdle_.disconnect();
  tasks_.cancelAll();
  if (chart_.get_parent()) chart_.get_parent()->remove(chart_);
}

bool HealthTab::shown(const HealthTab& self) { return ui::WidgetLifetime::pageShown(self); }

// Loading wins over an error, in the same order as renderNow(). Report implies that report_ is
// filled: loading_ is cleared in load() alone, after either a report or an error has been stored,
// and error_ is reset only where loading_ is set again.
HealthTab::State HealthTab::state() const {
  if (loading_) return State::Loading;
  return error_ ? State::Failed : State::Report;
}

void HealthTab::reload() { tasks_.spawn(load(this, lifetime_.weak())); }

// Reads readiness, incidents and the series together, then stores each part if its generation is
// still the newest. It is static and takes the token by value, so after an await it can ask
// whether the tab still exists without going through self.
async::Task<void> HealthTab::load(HealthTab* self, async::LifetimeToken::Weak alive) {
  // Before the first request the page may not be pushed yet.
  if (!alive.alive()) co_return;
  const std::uint64_t generation = ++self->healthGeneration_;
  // A health load reads the series too, so it also takes over from a running loadSeries(). Say
  // that one holds series generation 5: this line makes it 6, and the older reply is dropped when
  // it lands. The other way round, a loadSeries() begun during this load takes 7; this load then
  // drops its series but still stores its report.
  const std::uint64_t seriesGeneration = ++self->seriesGeneration_;
  // A copy, because wantedWindow_ can change during the awaits; window_ must later name the window
  // this series was really read for.
  const std::string window = self->wantedWindow_;
  self->loading_ = true;
  self->error_.reset();
  self->render();
  auto api = sl().get<services::ApiService>();
  auto auth = sl().get<services::AuthService>();
  OperatorsService service(*api, *auth, auth->clock());
  // All three start before any is awaited.
  async::Task<OperatorsService::Readiness> readiness = service.fetchReadiness();
  async::Task<std::optional<json>> incidents = api->fetchRecentIncidents();
  async::Task<std::optional<json>> series = api->getTimeSeriesMetrics(window);
  OperatorsService::Readiness ready = co_await readiness;
  std::optional<json> incidentList = co_await incidents;
  std::optional<json> seriesReply = co_await series;
  // A tab that is not on a page now still keeps its state: left loading, it
  // would show a spinner for good once it is back.
  if (!alive.alive()) co_return;
  if (seriesGeneration == self->seriesGeneration_) {
    // A readiness read that threw changes nothing but the error: the chart
    // keeps the series it shows.
    const bool readinessThrew = !ready.report && ready.status == 0;
    // No report and status 0 is the case of a read that threw. With a status such as 503 and no
    // report, the series reply is still taken, even though the tab then shows the error.
    if (!readinessThrew) {
      self->series_ = std::move(seriesReply);
      self->seriesFailed_ = !self->series_;
      self->window_ = window;
    }
    // Cleared in either case: this load has overtaken any loadSeries() that set the flag, and that
    // one returns without clearing it.
    self->seriesLoading_ = false;
  }
  // A newer load has begun and loading_ and error_ now belong to it, so this one stores no report,
  // incidents or error and leaves the spinner on.
  if (generation != self->healthGeneration_) {
    self->updateChart();
    co_return;
  }
  if (ready.report) {
    self->report_ = std::move(ready.report);
    self->incidentsFailed_ = !incidentList;
    // A failed read leaves an empty array, the same as a calm period; incidentsFailed_ is what
    // tells the two apart. On the error branches below, report_ and incidents_ keep what an
    // earlier load stored.
    self->incidents_ = incidentList ? std::move(*incidentList) : json::array();
  } else if (ready.status != 0) {
    self->error_ = "Serviço degradado (HTTP " + std::to_string(ready.status) + ")";
  } else {
    self->error_ = "Falha ao conectar com endpoint de saúde: " + ready.failure;
  }
  self->loading_ = false;
  self->updateChart();
  self->render();
}

// Compares with the window asked for last, not the one shown. With "24h" shown and "6h" on its
// way, a second call for "6h" sends nothing.
void HealthTab::selectWindow(const std::string& window) {
  if (window == wantedWindow_) return;
  tasks_.spawn(loadSeries(this, lifetime_.weak(), window));
}

// The window is taken by value because the coroutine outlives the call: a reference to the
// caller's string could dangle after the first suspension.
async::Task<void> HealthTab::loadSeries(HealthTab* self, async::LifetimeToken::Weak alive, std::string window) {
  if (!alive.alive() || !shown(*self)) co_return;
  // Only the series generation moves, so a health load in flight can still deliver its report and
  // incidents.
  const std::uint64_t generation = ++self->seriesGeneration_;
  self->wantedWindow_ = window;
  self->seriesLoading_ = true;
  self->render();
  auto api = sl().get<services::ApiService>();
  std::optional<json> reply = co_await api->getTimeSeriesMetrics(window);
  // An overtaken read returns with seriesLoading_ still set; the request that overtook it clears
  // the flag.
  if (!alive.alive() || generation != self->seriesGeneration_) co_return;
  self->series_ = std::move(reply);
  // An empty reply counts as failed. It has also replaced the earlier series, so updateChart()
  // below clears the chart instead of leaving another window's points under this one.
  self->seriesFailed_ = !self->series_;
  self->window_ = window;
  self->seriesLoading_ = false;
  self->updateChart();
  self->render();
}

// Needs no request: the series held is drawn again under another key.
void HealthTab::selectMetric(const std::string& key) {
  if (key == metric_) return;
  metric_ = key;
  updateChart();
  render();
}

// Feeds the chart from series_ and metric_. With no series, or one of an unexpected shape, it
// passes an empty array and null stats, which replace whatever the chart was given before.
void HealthTab::updateChart() {
  const Metric* row = &metrics().front();
  for (const Metric& metric : metrics())
    if (metric.key == metric_) row = &metric;
  json points = json::array();
  json stats = nullptr;
  if (series_ && series_->is_object()) {
    auto it = series_->find("points");
    // Copied and not moved, since series_ must still hold the points for the next change of
    // metric.
    if (it != series_->end() && it->is_array()) points = *it;
    auto all = series_->find("stats");
    if (all != series_->end() && all->is_object() && all->contains(row->statsKey)) stats = (*all)[row->statsKey];
  }
  chart_.update(std::move(points), row->key, row->unit, ui::Color(row->color), std::move(stats));
}

// One test at a time: calls made while triggering_ is set are dropped, whatever their severity.
void HealthTab::triggerTestAlert(const std::string& severity) {
  if (triggering_) return;
  tasks_.spawn(runTestAlert(this, lifetime_.weak(), severity));
}

async::Task<void> HealthTab::runTestAlert(HealthTab* self, async::LifetimeToken::Weak alive, std::string severity) {
  self->triggering_ = true;
  self->render();
  auto api = sl().get<services::ApiService>();
  std::optional<json> reply = co_await api->triggerTestAlert(severity);
  // A tab that lives ends its run wherever its page is, or its buttons would
  // stay off for good; only a tab on its page says how the run went.
  if (!alive.alive()) co_return;
  // value() throws on anything but an object, hence the check before it. Comparing JSON with true
  // accepts the boolean alone; the string "true" or the number 1 counts as not sent.
  const bool sent = reply && reply->is_object() && reply->value("success", json(false)) == true;
  if (sent) {
    // The health load runs inside this task, so triggering_ stays set and the alert buttons stay
    // off until the fresh data is in. The tab may go during that wait too, so the token is checked
    // again.
    co_await load(self, alive);
    if (!alive.alive()) co_return;
  }
  self->triggering_ = false;
  self->render();
  if (!shown(*self)) co_return;
  if (sent) {
    ui::SnackBar::show(*self, "Alerta de teste (" + severity + ") despachado com sucesso para o Telegram & Webhook!",
                       kHealthSuccess);
  } else {
    std::string text = "Falha ao disparar alerta de teste.";
    // The reply's own error text replaces the general one only when it is a string, as
    // get<std::string>() throws on other types.
    if (reply && reply->is_object() && reply->contains("error") && (*reply)["error"].is_string())
      text = (*reply)["error"].get<std::string>();
    ui::SnackBar::show(*self, text, ui::colors::redAccent);
  }
}

void HealthTab::sendDigest() {
  if (sendingDigest_) return;
  tasks_.spawn(runDigest(this, lifetime_.weak()));
}

// Follows the same course as runTestAlert(), but with its own flag and without a health reload, so
// a digest and a test alert can run side by side.
async::Task<void> HealthTab::runDigest(HealthTab* self, async::LifetimeToken::Weak alive) {
  self->sendingDigest_ = true;
  self->render();
  auto api = sl().get<services::ApiService>();
  std::optional<json> reply = co_await api->triggerHealthDigest();
  if (!alive.alive()) co_return;
  self->sendingDigest_ = false;
  self->render();
  if (!shown(*self)) co_return;
  if (reply && reply->is_object() && reply->value("success", json(false)) == true) {
    ui::SnackBar::show(*self, "Relatório SRE despachado com sucesso para o Telegram!", kHealthSuccess);
  } else {
    std::string text = "Falha ao enviar digest para o Telegram.";
    if (reply && reply->is_object() && reply->contains("error") && (*reply)["error"].is_string())
      text = (*reply)["error"].get<std::string>();
    ui::SnackBar::show(*self, text, ui::colors::redAccent);
  }
}

void HealthTab::selfDiagnose() { tasks_.spawn(runDiagnosis(this, lifetime_.weak())); }

// Judges by a load of its own, not by the data on screen. The load's error comes first, because
// after a failed load report_ may still hold an earlier report.
async::Task<void> HealthTab::runDiagnosis(HealthTab* self, async::LifetimeToken::Weak alive) {
  co_await load(self, alive);
  if (!alive.alive() || !shown(*self)) co_return;
  std::string problem = self->error_.value_or("");
  if (problem.empty()) problem = health_report::componentsNotUp(self->report_.value_or(json::object()));
  if (problem.empty())
    ui::SnackBar::show(*self, "Auto-Diagnóstico Concluído! Todos os componentes validados com sucesso.",
                       ui::colors::green);
  else
    ui::SnackBar::show(*self, "Diagnóstico Concluído com Alerta: " + problem, ui::colors::orange);
}

// Uses find() because operator[] would insert a null entry and cannot be called on a const map.
// The pointer is good until the next renderNow(), which replaces the buttons.
Gtk::Button* HealthTab::windowChip(const std::string& window) const {
  auto it = windowChips_.find(window);
  return it == windowChips_.end() ? nullptr : it->second;
}

Gtk::Button* HealthTab::metricChip(const std::string& key) const {
  auto it = metricChips_.find(key);
  return it == metricChips_.end() ? nullptr : it->second;
}

Gtk::Button* HealthTab::alertButton(const std::string& severity) const {
  auto it = alertButtons_.find(severity);
  return it == alertButtons_.end() ? nullptr : it->second;
}

// Several calls before the main loop is idle end in one rebuild, which reads the state as it is by
// then. Code that changes state therefore just calls this and need not care who else did.
void HealthTab::render() {
  // Never inside a handler of a widget the body replaces.
  if (renderIdle_.connected()) return;
  renderIdle_ = Glib::signal_idle().connect([this] {
    renderNow();
    return false;
  });
}

// Builds the body afresh from the current state instead of patching widgets. The chart leaves its
// old card first, since it outlives each body and must not be disposed of with one. The button
// maps and pointers are emptied next, because they point at widgets of the old body.
void HealthTab::renderNow() {
  if (chart_.get_parent()) chart_.get_parent()->remove(chart_);
  if (body_) {
    ui::WidgetDisposal::takeOut(*body_);
    body_ = nullptr;
  }
  windowChips_.clear();
  metricChips_.clear();
  alertButtons_.clear();
  digest_ = diagnose_ = retry_ = nullptr;

  Gtk::Widget* body = nullptr;
  if (loading_) {
    auto* spinner = Gtk::manage(new ActivitySpinner(32));
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->get_accessible()->set_name("Carregando saúde da plataforma");
    spinner->start();
    body = spinner;
  } else if (error_) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    column->set_halign(Gtk::ALIGN_CENTER);
    column->set_valign(Gtk::ALIGN_CENTER);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("dialog-error-symbolic", Gtk::ICON_SIZE_DIALOG);
    ui::addWidgetCss(*icon, "* { color: " + ui::colors::red.css() + "; }");
    column->pack_start(*icon, Gtk::PACK_SHRINK);
    Gtk::Label* text = healthLabel(*column, *error_, "* { color: " + ui::colors::red.css() + "; }");
    text->set_justify(Gtk::JUSTIFY_CENTER);
    text->set_halign(Gtk::ALIGN_CENTER);
    retry_ = healthButton("Tentar Novamente");
    retry_->signal_clicked().connect([this] { reload(); });
    retry_->set_halign(Gtk::ALIGN_CENTER);
    column->pack_start(*retry_, Gtk::PACK_SHRINK);
    body = column;
  } else {
    body = buildReport();
  }
  body->set_vexpand(true);
  body_ = body;
  pack_start(*body_, Gtk::PACK_EXPAND_WIDGET);
  body_->show_all();
}

Gtk::Widget* HealthTab::buildReport() {
  // This load is handed to the pull widget and not spawned on tasks_, so the captured token is
  // what keeps it off a tab that is gone. It sets loading_ like any other load, so the next render
  // replaces the pull widget itself with the spinner.
  auto* pull = Gtk::make_managed<ui::PullToRefresh>([this, alive = lifetime_.weak()] { return load(this, alive); },
                                                    "Atualizando saúde da plataforma");
  // With no horizontal scrolling the content has to fit the width, which is why labels wrap and
  // wide rows go through makeWrappingRow() or a FlowBox.
  pull->scroller().set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  column->property_margin() = 16;

  Gtk::Box* header = healthCardBox();
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  auto* shield = Gtk::make_managed<Gtk::Image>();
  shield->set_from_icon_name("security-high-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  heading->pack_start(*shield, Gtk::PACK_SHRINK);
  healthLabel(*heading, "Cluster Quorlen - Observabilidade 100%", "* { font-weight: bold; font-size: 18px; }");
  // Text, icon and sensitivity are read from sendingDigest_ while building, so a change of the
  // flag shows only after a render().
  digest_ = healthButton(sendingDigest_ ? "Despachando..." : "Enviar Digest ao Telegram");
  digest_->set_image_from_icon_name(sendingDigest_ ? "content-loading-symbolic" : "mail-send-symbolic",
                                    Gtk::ICON_SIZE_BUTTON);
  digest_->set_always_show_image(true);
  digest_->set_sensitive(!sendingDigest_);
  ui::addWidgetCss(*digest_, "* { background: #0088CC; color: white; }");
  digest_->signal_clicked().connect([this] { sendDigest(); });
  digest_->set_halign(Gtk::ALIGN_END);
  digest_->set_valign(Gtk::ALIGN_CENTER);
  digest_->set_hexpand(true);
  // On a phone the button goes below the title.
  header->pack_start(*makeWrappingRow(*heading, *digest_, 10), Gtk::PACK_SHRINK);
  healthLabel(*header,
              "Monitoramento em tempo real de infraestrutura, bancos de dados, cache Redis, telemetria RUM e despacho "
              "proativo de alertas.")
      ->get_style_context()
      ->add_class("dim-label");
  column->pack_start(*header, Gtk::PACK_SHRINK);

  column->pack_start(*buildSeriesCard(), Gtk::PACK_SHRINK);

  // The cards come back by value with strings of their own, so the temporary JSON object may end
  // before the loop body runs.
  for (const health_report::ComponentCard& card : health_report::componentCards(report_.value_or(json::object()))) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    ui::addWidgetCss(*box, "* { background-color: #1E293B; border-radius: 12px; padding: 12px; }");
    box->get_style_context()->add_class("on-dark");
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(card.icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
    ui::addWidgetCss(*icon, "* { color: " + card.color.css() + "; background-color: " +
                                card.color.withOpacity(0.12).css() + "; border-radius: 50%; padding: 8px; }");
    box->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    healthLabel(*texts, card.title, "* { font-weight: bold; }");
    healthLabel(*texts, card.detail, "* { color: #9E9E9E; }");
    box->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    auto* chip = Gtk::make_managed<Gtk::Label>();
    ui::PlainText::set(*chip, card.status);
    chip->set_valign(Gtk::ALIGN_CENTER);
    // The colour given to readableAgainst() is the background of the box above, 1E293B; change the
    // two together.
    ui::addWidgetCss(*chip, "* { color: " + card.color.readableAgainst(ui::Color(0xFF1E293B)).css() +
                                "; background-color: " + card.color.withOpacity(0.15).css() +
                                "; border-radius: 8px; padding: 4px 8px; font-weight: bold; }");
    box->pack_end(*chip, Gtk::PACK_SHRINK);
    column->pack_start(*box, Gtk::PACK_SHRINK);
  }

  column->pack_start(*buildIncidentsCard(), Gtk::PACK_SHRINK);

  diagnose_ = healthButton("Executar Auto-Diagnóstico Completo");
  diagnose_->signal_clicked().connect([this] { selfDiagnose(); });
  column->pack_start(*diagnose_, Gtk::PACK_SHRINK);

  pull->scroller().add(*column);
  return pull;
}

// Builds the card with the window chips, the metric chips and one of spinner, failure text or
// chart. The selected metric's colour also tints the icon and the selected window chip.
Gtk::Widget* HealthTab::buildSeriesCard() {
  const Metric* row = &metrics().front();
  for (const Metric& metric : metrics())
    if (metric.key == metric_) row = &metric;
  const ui::Color colour(row->color);
  Gtk::Box* card = healthCardBox();
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("network-server-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  ui::addWidgetCss(*icon, "* { color: " + colour.css() + "; }");
  heading->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  healthLabel(*titles, "Séries Temporais & Tendências", "* { font-weight: bold; }");
  healthLabel(*titles, "Amostragem contínua a cada 15 min (Rolling Buffer 24h)")
      ->get_style_context()
      ->add_class("dim-label");
  heading->pack_start(*titles, Gtk::PACK_EXPAND_WIDGET);
  auto* windows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  windows->set_halign(Gtk::ALIGN_END);
  windows->set_valign(Gtk::ALIGN_CENTER);
  windows->set_hexpand(true);
  for (const char* window : kHealthWindows) {
    Gtk::Button* chip = healthButton(window);
    // Follows window_, not wantedWindow_, so the highlight moves when the new series lands and not
    // at the click. This compares text, as window_ is a std::string.
    const bool selected = window_ == window;
    ui::addWidgetCss(*chip, selected ? "* { background: " + colour.css() + "; color: black; font-weight: bold; }"
                                     : std::string("* { background: #0F172A; color: #E2E8F0; }"));
    const std::string chosen = window;
    chip->signal_clicked().connect([this, chosen] {
      if (chosen != window_) selectWindow(chosen);
    });
    windowChips_[window] = chip;
    windows->pack_start(*chip, Gtk::PACK_SHRINK);
  }
  // On a phone the windows go below the titles, which keep the width to read.
  card->pack_start(*makeWrappingRow(*heading, *windows, 10), Gtk::PACK_SHRINK);

  // Wraps in a narrow window.
  auto* chips = Gtk::make_managed<Gtk::FlowBox>();
  chips->set_selection_mode(Gtk::SELECTION_NONE);
  chips->set_column_spacing(8);
  chips->set_row_spacing(8);
  chips->set_max_children_per_line(static_cast<guint>(metrics().size()));
  for (const Metric& metric : metrics()) {
    Gtk::Button* chip = healthButton(metric.label);
    const ui::Color tint(metric.color);
    const bool selected = metric.key == metric_;
    ui::addWidgetCss(*chip, selected ? "* { background: " + tint.withOpacity(0.18).css() + "; border: 1.5px solid " +
                                           tint.css() + "; color: " + tint.css() + "; font-weight: bold; }"
                                     : std::string("* { background: #0F172A; border: 1px solid rgba(255,255,255,0.1); "
                                                   "color: #E2E8F0; }"));
    const std::string key = metric.key;
    chip->signal_clicked().connect([this, key] { selectMetric(key); });
    metricChips_[key] = chip;
    chips->add(*chip);
    // FlowBox wraps each added widget in a FlowBoxChild that takes focus itself. Turning that off
    // leaves one Tab stop per chip; it must come after add(), before which the wrapper does not
    // exist.
    chip->get_parent()->set_can_focus(false);
  }
  card->pack_start(*chips, Gtk::PACK_SHRINK);

  if (seriesLoading_) {
    auto* spinner = Gtk::make_managed<ActivitySpinner>(24);
    // The spinner and the failure text ask for the same height of 220, so the card does not jump
    // between them; -1 leaves the width to the layout.
    spinner->set_size_request(-1, 220);
    spinner->get_accessible()->set_name("Carregando série temporal");
    spinner->start();
    card->pack_start(*spinner, Gtk::PACK_SHRINK);
  } else if (seriesFailed_) {
    Gtk::Label* failed = healthLabel(*card, kSeriesFailed, "* { color: " + ui::colors::redAccent.css() + "; }");
    failed->set_size_request(-1, 220);
    failed->set_halign(Gtk::ALIGN_CENTER);
  } else {
    // A widget can have one parent at a time, so this relies on renderNow() having taken the chart
    // out of its previous card. On the other two branches the chart stays without a parent but
    // keeps its data.
    card->pack_start(chart_, Gtk::PACK_SHRINK);
  }
  return card;
}

// Tells three cases apart: a failed read, an empty list and a list of rows. The test buttons below
// them are built in each case.
Gtk::Widget* HealthTab::buildIncidentsCard() {
  Gtk::Box* card = healthCardBox();
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  healthLabel(*head, "Histórico de Incidentes & Alarmes SRE", "* { font-weight: bold; }");
  // After a failed read the array is empty as well, and a badge would wrongly claim "0
  // INCIDENTES".
  if (!incidentsFailed_) {
    auto* count = Gtk::make_managed<Gtk::Label>();
    const bool none = incidents_.empty();
    const ui::Color tint = none ? ui::colors::green : ui::Color(0xFFFF8F00);
    ui::PlainText::set(*count, none ? "0 INCIDENTES" : std::to_string(incidents_.size()) + " EVENTOS");
    ui::addWidgetCss(*count, "* { color: " + tint.css() + "; background-color: " + tint.withOpacity(0.15).css() +
                                 "; border-radius: 8px; padding: 2px 8px; font-weight: bold; }");
    head->pack_end(*count, Gtk::PACK_SHRINK);
  }
  card->pack_start(*head, Gtk::PACK_SHRINK);

  if (incidentsFailed_) {
    healthLabel(*card, kIncidentsFailed, "* { color: " + ui::colors::redAccent.css() + "; }");
  } else if (incidents_.empty()) {
    auto* calm = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    ui::addWidgetCss(*calm, "* { background-color: rgba(76,175,80,0.1); border-radius: 12px; padding: 12px; }");
    auto* check = Gtk::make_managed<Gtk::Image>();
    check->set_from_icon_name("emblem-ok-symbolic", Gtk::ICON_SIZE_BUTTON);
    calm->pack_start(*check, Gtk::PACK_SHRINK);
    healthLabel(*calm, "Nenhum incidente ativo ou recente detectado. Todos os serviços operando dentro do SLA.");
    card->pack_start(*calm, Gtk::PACK_SHRINK);
  } else {
    for (const json& incident : incidents_) {
      const health_report::IncidentRow row = health_report::incidentRow(incident);
      auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
      box->get_style_context()->add_class("incident-row");
      ui::addWidgetCss(*box, "* { background-color: " + row.color.withOpacity(0.08).css() + "; border: 1px solid " +
                                 row.color.withOpacity(0.3).css() + "; border-radius: 10px; padding: 10px; }");
      auto* icon = Gtk::make_managed<Gtk::Image>();
      icon->set_from_icon_name(row.icon, Gtk::ICON_SIZE_BUTTON);
      ui::addWidgetCss(*icon, "* { color: " + row.color.css() + "; }");
      box->pack_start(*icon, Gtk::PACK_SHRINK);
      auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
      auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      healthLabel(*first, row.component, "* { font-weight: bold; }");
      auto* severity = Gtk::make_managed<Gtk::Label>();
      ui::PlainText::set(*severity, row.severity);
      ui::addWidgetCss(*severity, "* { color: " + row.color.css() + "; font-weight: bold; }");
      first->pack_end(*severity, Gtk::PACK_SHRINK);
      lines->pack_start(*first, Gtk::PACK_SHRINK);
      healthLabel(*lines, row.message);
      healthLabel(*lines, row.time, "* { color: #9E9E9E; font-size: 11px; }");
      box->pack_start(*lines, Gtk::PACK_EXPAND_WIDGET);
      card->pack_start(*box, Gtk::PACK_SHRINK);
    }
  }

  card->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  healthLabel(*card, "Simulação & Teste de Disparo de Alarmes Proativos:");
  // Wraps in a narrow window.
  auto* buttons = Gtk::make_managed<Gtk::FlowBox>();
  buttons->set_selection_mode(Gtk::SELECTION_NONE);
  buttons->set_can_focus(false);
  buttons->set_column_spacing(8);
  buttons->set_row_spacing(8);
  // Button text, severity and tint. The severity string is what triggerTestAlert() sends and also
  // the key that alertButton() looks up.
  const std::tuple<const char*, const char*, ui::Color> alerts[] = {
      {"Testar P0 (Crítico)", "P0", ui::colors::red},
      {"Testar P1 (Degradação)", "P1", ui::colors::orange},
      {"Testar Recovery", "RECOVERY", ui::colors::green}};
  for (const auto& [label, severity, tint] : alerts) {
    Gtk::Button* button = healthButton(label);
    ui::addWidgetCss(*button, "* { background: #0F172A; color: " + tint.readableAgainst(ui::Color(0xFF0F172A)).css() +
                                  "; border: 1px solid " + tint.css() + "; }");
    // All three buttons go off together, matching the single triggering_ guard.
    button->set_sensitive(!triggering_);
    const std::string chosen = severity;
    button->signal_clicked().connect([this, chosen] { triggerTestAlert(chosen); });
    alertButtons_[severity] = button;
    buttons->add(*button);
    button->get_parent()->set_can_focus(false);
  }
  // Taken from the array's size, so the three buttons share one line where the width allows and an
  // added entry raises the limit by itself.
  buttons->set_max_children_per_line(static_cast<guint>(std::size(alerts)));
  card->pack_start(*buttons, Gtk::PACK_SHRINK);
  return card;
}

}  // namespace quorlen::app
