/*
 * Draws the skill gap page from two sources, the heatmap items and the console's department list.
 * Both are first boiled down to a plain layout by static functions that touch no widget, and the
 * page is then built afresh from that layout. What must outlive a rebuild, such as the chosen
 * department, the busy flag and the card direction, is kept in members; the widget pointers and
 * cell texts are replaced by each build. The first mapping schedules the heatmap read, and the
 * button starts a detached consolidation that may finish after the view is gone.
 */
#include "app/console_content/skill_gap_dashboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>
#include <utility>

#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include "app/console/console_language.h"
#include "app/console/management_provider.h"
#include "app/console_content/skill_gap_provider.h"
#include "app/core/controls/help_tooltip_widget.h"
#include "app/core/l10n/localization_scope.h"
#include "platform/async/task.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {

constexpr int kHeatmapColumnWidth = 160;
// Used both as the page's border and in the width test of cardsSideBySide, so the test follows the
// border when this changes.
constexpr int kSkillGapMargin = 16;
constexpr ui::Color kHeatCritical{0xFFD32F2F};
constexpr ui::Color kHeatModerate{0xFFF57C00};
constexpr ui::Color kHeatProficient{0xFF388E3C};
constexpr ui::Color kGapBadge{0xFFE57373};

// A missing key, a value that is not a string and an item that is not an object all give an empty
// text, which callers treat as "not there".
std::string skillGapText(const nlohmann::json& item, const char* key) {
  auto found = item.find(key);
  return found != item.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string skillGapRgba(ui::Color color, double alpha) {
  char css[64];
  std::snprintf(css, sizeof css, "rgba(%d,%d,%d,%.2f)", color.red(), color.green(), color.blue(), alpha);
  return css;
}

// Black or white, whichever reads better over `fill` laid at `opacity` on
// the surfaces of both schemes: the heatmap is not rebuilt when the scheme
// changes.
std::string skillGapInk(ui::Color fill, double opacity) {
  using ui::colors::black, ui::colors::white;
  // 21 is the highest contrast ratio there is, so the first surface always replaces it. Each ink
  // then keeps its lower score of the two surfaces.
  double blackWorst = 21, whiteWorst = 21;
  // The light scheme's white and the dark one's darkest surface.
  for (ui::Color surface : {white, ui::Color(0xFF121212)}) {
    // Plain alpha blending of one channel: 211 at 0.8 gives 220 over white (168.8 + 51) and 172
    // over a surface channel of 18 (168.8 + 3.6).
    auto mix = [&](int top, int below) { return int(std::lround(top * opacity + below * (1 - opacity))); };
    const ui::Color shown = ui::Color::fromArgb(0xFF, mix(fill.red(), surface.red()),
                                                mix(fill.green(), surface.green()), mix(fill.blue(), surface.blue()));
    blackWorst = std::min(blackWorst, ui::Color::contrast(shown, black));
    whiteWorst = std::min(whiteWorst, ui::Color::contrast(shown, white));
  }
  // The ink with the better worst case wins, so the text holds up in both schemes rather than
  // shining in one. A tie goes to white.
  return whiteWorst >= blackWorst ? "white" : "black";
}

// The legend squares and the heatmap cells both take their colour from here, which keeps the
// legend true to the cells.
ui::Color skillGapBandColor(SkillGapDashboard::Band band) {
  switch (band) {
    case SkillGapDashboard::Band::Critical:
      return kHeatCritical;
    case SkillGapDashboard::Band::Moderate:
      return kHeatModerate;
    case SkillGapDashboard::Band::Proficient:
      break;
  }
  return kHeatProficient;
}

// Cuts toward zero: 12.9 gives 12 and -0.5 gives 0. Converting a double outside the range of long
// long is undefined, so the value is first held within 9.0e18, just under the type's limit, and
// NaN or an infinity becomes 0.
long long skillGapWhole(double value) {
  if (!std::isfinite(value)) return 0;
  constexpr double kLimit = 9.0e18;
  return static_cast<long long>(std::trunc(std::clamp(value, -kLimit, kLimit)));
}

double skillGapNumber(const nlohmann::json& item, const char* key) {
  auto found = item.find(key);
  return found != item.end() && found->is_number() ? found->get<double>() : 0.0;
}

Gtk::Label* skillGapLabel(Gtk::Box& box, const std::string& text, const std::string& css = "") {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  // The page scrolls only up and down, so a long text that didn't wrap would force the whole view
  // wider.
  label->set_line_wrap(true);
  if (!css.empty()) ui::addWidgetCss(*label, css);
  box.pack_start(*label, Gtk::PACK_SHRINK);
  return label;
}

// The caller must pack the returned card: until then no container owns it. The id in the selector
// ties the border to boxes of this name.
Gtk::Box* skillGapCard() {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  card->set_name("skill-gap-card");
  ui::addWidgetCss(*card,
                   "box#skill-gap-card { padding: 12px; border: 1px solid alpha(currentColor, 0.15); "
                   "border-radius: 8px; }");
  return card;
}

// Returns the row so that the caller can add to it after the title, as the control panel does with
// its help button.
Gtk::Box* skillGapIconRow(Gtk::Box& parent, const char* icon, const std::string& title) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_MENU), Gtk::PACK_SHRINK);
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->set_xalign(0);
  ui::addWidgetCss(*label, "label { font-weight: bold; }");
  row->pack_start(*label, Gtk::PACK_SHRINK);
  parent.pack_start(*row, Gtk::PACK_SHRINK);
  return row;
}

// Inside a LocalizationScope the texts are watched through the rebuilder; elsewhere they come from
// the console's language. Click handlers have no rebuilder and ask ConsoleLanguage directly.
const AppLocalizations& skillGapTexts(SkillGapDashboard& view, ui::Rebuilder& rebuilder) {
  if (LocalizationScope::of(view)) return AppLocalizations::watch(rebuilder);
  return ConsoleLanguage::of(view);
}

}  // namespace

// ---- What is shown ---------------------------------------------------------------

double SkillGapDashboard::levelOf(const nlohmann::json& item) { return skillGapNumber(item, "competenceLevel"); }

// Each limit belongs to the band above it: 49.9 is critical, 50 moderate, 79.5 moderate and 80
// proficient. layoutOf repeats the 80 as its cut for gaps and recommendations, so the two must
// change together.
SkillGapDashboard::Band SkillGapDashboard::bandOf(double level) {
  if (level < 50) return Band::Critical;
  if (level < 80) return Band::Moderate;
  return Band::Proficient;
}

std::string SkillGapDashboard::levelText(const nlohmann::json& item) {
  auto found = item.find("competenceLevel");
  const bool number = found != item.end() && found->is_number();
  // dump() writes the number without padding, where std::to_string would turn 79.5 into
  // "79.500000". The type check matters because dump() would put quotes around a string.
  return (number ? found->dump() : std::string("0")) + "%";
}

// The rate arrives as a fraction: 0.256 becomes 25.6 and is shown as 25.
long long SkillGapDashboard::failurePercentOf(const nlohmann::json& item) {
  return skillGapWhole(skillGapNumber(item, "failureRateInQuizzes") * 100);
}

long long SkillGapDashboard::aiQueriesOf(const nlohmann::json& item) {
  return skillGapWhole(skillGapNumber(item, "aiQueriesCount"));
}

// The margin counts on both sides: a view 832 wide leaves exactly 800 and stays stacked, 833 puts
// the cards side by side.
bool SkillGapDashboard::cardsSideBySide(int viewWidth) { return viewWidth - 2 * kSkillGapMargin > 800; }

SkillGapDashboard::Layout SkillGapDashboard::layoutOf(const std::vector<nlohmann::json>& heatmap,
                                                      const std::vector<std::string>& departments) {
  Layout layout;
  for (const std::string& name : departments) {
    if (!name.empty() && name != "Todos") layout.departments.push_back(name);
  }
  // std::string orders by bytes: for UTF-8 that is code-point order.
  std::set<std::string> rows;
  std::set<std::string> columns;
  for (const nlohmann::json& item : heatmap) {
    // The sets drop repeats as well as sort. An item lacking one of the two texts still adds the
    // other to its axis.
    if (std::string department = skillGapText(item, "department"); !department.empty()) rows.insert(department);
    if (std::string skill = skillGapText(item, "skillName"); !skill.empty()) columns.insert(skill);
  }
  // With no department in the heatmap, the console's list gives the rows and the grid appears with
  // "-" in each cell. Rows stay empty only when both sources name no department.
  if (rows.empty()) rows.insert(layout.departments.begin(), layout.departments.end());
  if (columns.empty()) {
    columns = {"Segurança da Informação", "Processos Operacionais", "Comunicação e Negociação"};
  }
  layout.rows.assign(rows.begin(), rows.end());
  layout.columns.assign(columns.begin(), columns.end());

  // Sorts a copy, because the recommendations below follow the order received. The stable sort
  // keeps that order among equal levels too.
  std::vector<nlohmann::json> sorted = heatmap;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const nlohmann::json& a, const nlohmann::json& b) { return levelOf(a) < levelOf(b); });
  for (nlohmann::json& item : sorted) {
    // Lowest levels come first, so the first five under 80 are the worst: 90, 40, 79.5 and 40 give
    // 40, 40 and 79.5. An item without a numeric level counts as 0 and so lands near the top.
    if (layout.criticalGaps.size() == 5) break;
    if (levelOf(item) < 80) layout.criticalGaps.push_back(std::move(item));
  }

  for (const nlohmann::json& item : heatmap) {
    auto tracks = item.find("recommendedTracks");
    // One recommendation per track, with no upper limit, and none for skills already at 80 or
    // more.
    if (tracks == item.end() || !tracks->is_array() || tracks->empty() || levelOf(item) >= 80) continue;
    auto orFallback = [](std::string text, const char* fallback) { return text.empty() ? fallback : text; };
    for (const nlohmann::json& track : *tracks) {
      Recommendation entry;
      // The fallback words for department and skill apply only when the key is absent: a key with
      // an empty text stays empty. A track's title falls back in both cases, and so does a track
      // that is not an object.
      entry.department = item.contains("department") ? skillGapText(item, "department") : "Setor";
      entry.skill = item.contains("skillName") ? skillGapText(item, "skillName") : "Competência";
      entry.track = track.is_object() ? orFallback(skillGapText(track, "title"), "Trilha") : "Trilha";
      layout.recommendations.push_back(std::move(entry));
    }
  }
  return layout;
}

// ---- The view --------------------------------------------------------------------

SkillGapDashboard::SkillGapDashboard()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), body_([this](ui::Rebuilder& self) { return build(self); }) {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No sideways scrolling for the page as a whole; the heatmap grid has a scroller of its own for
  // that.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  scroller->add(body_);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

SkillGapDashboard::~SkillGapDashboard() = default;

void SkillGapDashboard::on_map() {
  Gtk::Box::on_map();
  // A widget is mapped again each time it is shown after being hidden, and the flag keeps those
  // later mappings from reading the heatmap again.
  if (started_) return;
  started_ = true;
  // Drawing goes before default-priority idles: this runs after the first frame.
  Glib::signal_idle().connect_once(lifetime_.wrap([this] {
    // The provider is looked up when the idle runs, not when the view is mapped. Without one,
    // nothing is read.
    if (auto* holder = ui::StateScope::maybeRead<SkillGapProvider>(*this)) async::detach(holder->fetchHeatmap());
  }));
}

void SkillGapDashboard::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  const bool side = cardsSideBySide(allocation.get_width());
  // Rebuilds only when the width crosses the limit. Without this test each allocation would ask
  // for a new page, whose own layout could bring on the next allocation.
  if (side == sideBySide_) return;
  sideBySide_ = side;
  body_.markNeedsBuild();
}

void SkillGapDashboard::handleConsolidate() {
  const AppLocalizations& l10n = ConsoleLanguage::of(*this);
  if (!selected_ || selected_->empty()) {
    ui::SnackBar::show(*this, l10n.skillGapSelectDepartment(), ui::colors::orange);
    return;
  }
  ui::StateScope* scope = ui::StateScope::of(*this);
  // Leaves before the busy flag is set; otherwise the button would stay disabled with no task to
  // release it.
  if (!scope || !scope->isRegistered<SkillGapProvider>()) return;
  // Set before the task starts, so the next build shows the spinner and disables the button while
  // the request runs.
  consolidating_ = true;
  body_.markNeedsBuild();
  // Not the view's task: the holder reads the heatmap again even when the view goes.
  auto run = [](std::shared_ptr<SkillGapProvider> holder, std::string department, async::LifetimeToken::Weak alive,
                SkillGapDashboard* view) -> async::Task<void> {
    // The shared pointer is a parameter of the coroutine and so keeps the provider alive through
    // the wait.
    async::Task<bool> consolidation = holder->consolidateGaps(std::move(department));
    const bool done = co_await consolidation;
    // The view may have been destroyed during the wait, so `view` must not be touched before this
    // check.
    if (!alive.alive()) co_return;
    view->consolidating_ = false;
    view->body_.markNeedsBuild();
    // The language is asked for again, as it may have changed while the request ran.
    const AppLocalizations& texts = ConsoleLanguage::of(*view);
    if (done) {
      ui::SnackBar::show(*view, texts.skillGapSuccess(), ui::colors::green);
    } else {
      ui::SnackBar::show(*view, texts.skillGapFailure(), ui::colors::red);
    }
  };
  // The lambda captures nothing on purpose: `run` is gone when this function returns, and captures
  // would go with it, while parameters live in the coroutine's frame. The department is copied
  // there too, so a later choice in the drop-down doesn't alter the running request.
  async::detach(run(scope->getShared<SkillGapProvider>(), *selected_, lifetime_.weak(), this));
}

std::unique_ptr<Gtk::Widget> SkillGapDashboard::build(ui::Rebuilder& self) {
  const AppLocalizations& l10n = skillGapTexts(*this, self);
  SkillGapProvider& skillGaps = self.watch<SkillGapProvider>();
  ManagementProvider* console = ui::StateScope::maybeRead<ManagementProvider>(*this);
  if (console) self.watch(*console);
  static const std::vector<std::string> kNoDepartments;
  // The layout lives only as long as this call, so the signal handlers below must not hold
  // references into it.
  const Layout layout = layoutOf(skillGaps.heatmap(), console ? console->departments() : kNoDepartments);
  // A department the company no longer lists is never posted.
  if (selected_ &&
      std::find(layout.departments.begin(), layout.departments.end(), *selected_) == layout.departments.end())
    selected_.reset();
  // Falls to the first department when nothing valid is chosen. With "TI" chosen, a list of RH and
  // TI keeps it, a list of RH alone moves to RH, and an empty list leaves no choice and a disabled
  // drop-down.
  if (!selected_ && !layout.departments.empty()) selected_ = layout.departments.front();

  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  page->set_border_width(kSkillGapMargin);

  // Control panel.
  auto* panel = skillGapCard();
  Gtk::Box* heading = skillGapIconRow(*panel, "dialog-information-symbolic", l10n.skillGapPanelTitle());
  heading->pack_start(*Gtk::make_managed<HelpTooltipWidget>("skill_gap"), Gtk::PACK_SHRINK);
  skillGapLabel(*panel, l10n.skillGapPanelSubtitle(), "label { opacity: 0.7; }");
  auto* controls = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* selector = Gtk::make_managed<Gtk::ComboBoxText>();
  selector->get_accessible()->set_name(l10n.skillGapSelectorHint());
  selector->set_tooltip_text(l10n.skillGapSelectorHint());
  for (const std::string& name : layout.departments) selector->append(name, name);
  // Done before the handler is connected, so restoring the choice doesn't run it.
  if (selected_) selector->set_active_id(*selected_);
  selector->set_sensitive(!layout.departments.empty());
  selector->signal_changed().connect([this, selector] {
    const Glib::ustring id = selector->get_active_id();
    // Needs no rebuild, since the drop-down already shows the new choice. An empty id leaves the
    // last one standing.
    if (!id.empty()) selected_ = id.raw();
  });
  controls->pack_start(*selector, Gtk::PACK_EXPAND_WIDGET);
  consolidate_ = Gtk::make_managed<Gtk::Button>();
  auto* buttonContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  if (consolidating_) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    buttonContent->pack_start(*spinner, Gtk::PACK_SHRINK);
  } else {
    buttonContent->pack_start(*Gtk::make_managed<Gtk::Image>("weather-storm-symbolic", Gtk::ICON_SIZE_BUTTON),
                              Gtk::PACK_SHRINK);
  }
  const char* buttonText = consolidating_ ? l10n.skillGapButtonBusy() : l10n.skillGapButtonIdle();
  buttonContent->pack_start(*Gtk::make_managed<Gtk::Label>(buttonText), Gtk::PACK_SHRINK);
  consolidate_->add(*buttonContent);
  // The button holds a box rather than a plain label, so its name for screen readers is given
  // explicitly.
  consolidate_->get_accessible()->set_name(buttonText);
  consolidate_->set_sensitive(!consolidating_);
  consolidate_->signal_clicked().connect([this] { handleConsolidate(); });
  controls->pack_start(*consolidate_, Gtk::PACK_SHRINK);
  panel->pack_start(*controls, Gtk::PACK_SHRINK);
  page->pack_start(*panel, Gtk::PACK_SHRINK);

  // A failed read says so, above what the holder keeps.
  if (skillGaps.heatmapFailed()) {
    auto* failure = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    skillGapLabel(*failure, l10n.skillGapLoadFailed(), "label { color: #D32F2F; }");
    auto* retry = Gtk::make_managed<Gtk::Button>(l10n.consoleTryAgain());
    // Holds the provider by reference, so the provider must outlive this button.
    retry->signal_clicked().connect([&skillGaps] { async::detach(skillGaps.fetchHeatmap()); });
    failure->pack_start(*retry, Gtk::PACK_SHRINK);
    page->pack_start(*failure, Gtk::PACK_SHRINK);
  }

  // Heatmap.
  auto* heatCard = skillGapCard();
  auto* heatHeader = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  skillGapLabel(*heatHeader, l10n.skillGapHeatmapTitle(), "label { font-weight: bold; }");
  for (auto [band, text] : {std::pair{Band::Critical, l10n.skillGapLegendCritical()},
                            std::pair{Band::Moderate, l10n.skillGapLegendModerate()},
                            std::pair{Band::Proficient, l10n.skillGapLegendProficient()}}) {
    // A swatch, not a text: nothing for a screen reader to read.
    auto* square = Gtk::make_managed<Gtk::Box>();
    square->set_size_request(12, 12);
    square->set_valign(Gtk::ALIGN_CENTER);
    // Full colour here, while the cells lay the same colour at 0.8 and look a little paler.
    ui::addWidgetCss(*square, "box { background-color: " + skillGapRgba(skillGapBandColor(band), 1.0) + "; }");
    heatHeader->pack_start(*square, Gtk::PACK_SHRINK);
    skillGapLabel(*heatHeader, text, "label { font-size: smaller; }");
  }
  heatCard->pack_start(*heatHeader, Gtk::PACK_SHRINK);
  // Cleared ahead of both branches, so a page without rows doesn't keep the texts of the build
  // before it.
  cellTexts_.clear();
  if (layout.rows.empty()) {
    if (!skillGaps.heatmapFailed()) {
      auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      empty->pack_start(*Gtk::make_managed<Gtk::Image>("view-grid-symbolic", Gtk::ICON_SIZE_DND), Gtk::PACK_SHRINK);
      skillGapLabel(*empty, l10n.skillGapNoData());
      heatCard->pack_start(*empty, Gtk::PACK_SHRINK);
    }
  } else {
    // Columns have a fixed minimum width, so the grid can outgrow the view: three skills need 4 *
    // 160 plus 3 gaps of 4, or 652. Only the grid scrolls then, and its full height is passed on
    // to the page.
    auto* sideways = Gtk::make_managed<Gtk::ScrolledWindow>();
    sideways->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
    sideways->set_propagate_natural_height(true);
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_row_spacing(4);
    grid->set_column_spacing(4);
    auto cell = [](const std::string& text) {
      auto* label = Gtk::make_managed<Gtk::Label>(text);
      label->set_size_request(kHeatmapColumnWidth, 36);
      ui::ShortenedText::ellipsize(*label);
      return label;
    };
    grid->attach(*cell(l10n.skillGapTableCorner()), 0, 0);
    for (std::size_t c = 0; c < layout.columns.size(); ++c) {
      Gtk::Label* header = cell(layout.columns[c]);
      ui::addWidgetCss(*header, "label { font-weight: bold; }");
      // Column 0 and row 0 hold the headings, hence the one added to each index.
      grid->attach(*header, static_cast<int>(c) + 1, 0);
    }
    for (std::size_t r = 0; r < layout.rows.size(); ++r) {
      const std::string& department = layout.rows[r];
      std::vector<std::string> texts;
      grid->attach(*cell(department), 0, static_cast<int>(r) + 1);
      for (std::size_t c = 0; c < layout.columns.size(); ++c) {
        const nlohmann::json* found = nullptr;
        // The first item for a department and skill wins; later duplicates are not shown in the
        // grid, though they can still appear among the gaps and recommendations.
        for (const nlohmann::json& item : skillGaps.heatmap()) {
          if (skillGapText(item, "department") == department && skillGapText(item, "skillName") == layout.columns[c]) {
            found = &item;
            break;
          }
        }
        // "-" means no item for this pair. An item without a numeric level reads "0%" and takes
        // the critical colour.
        Gtk::Label* box = cell(found ? levelText(*found) : "-");
        if (found) {
          const ui::Color color = skillGapBandColor(bandOf(levelOf(*found)));
          // Both calls must get the same opacity, as the ink is chosen for the blended colour and
          // not for the pure one.
          ui::addWidgetCss(*box, "label { background-color: " + skillGapRgba(color, 0.8) +
                                     "; color: " + skillGapInk(color, 0.8) + "; border-radius: 4px; }");
          box->set_tooltip_text(std::string(l10n.skillGapTooltipFailure()) + std::to_string(failurePercentOf(*found)) +
                                "%\n" + l10n.skillGapTooltipQueries() + std::to_string(aiQueriesOf(*found)));
        } else {
          ui::addWidgetCss(*box, "label { background-color: alpha(currentColor, 0.06); border-radius: 4px; }");
        }
        // get_text() gives the whole text even when the label is drawn shortened. Headings are
        // left out of these lists.
        texts.push_back(box->get_text());
        grid->attach(*box, static_cast<int>(c) + 1, static_cast<int>(r) + 1);
      }
      cellTexts_.push_back(std::move(texts));
    }
    sideways->add(*grid);
    heatCard->pack_start(*sideways, Gtk::PACK_SHRINK);
  }
  page->pack_start(*heatCard, Gtk::PACK_SHRINK);

  // The two cards.
  cards_ = Gtk::make_managed<Gtk::Box>(sideBySide_ ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL, 16);
  // Side by side, the cards share the width equally; stacked, each keeps the height it needs.
  cards_->set_homogeneous(sideBySide_);
  auto* gaps = skillGapCard();
  skillGapIconRow(*gaps, "dialog-warning-symbolic", l10n.skillGapGapsTitle());
  if (layout.criticalGaps.empty()) skillGapLabel(*gaps, l10n.skillGapNoCriticalGaps());
  for (const nlohmann::json& item : layout.criticalGaps) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    skillGapLabel(*words, skillGapText(item, "skillName"), "label { font-weight: bold; }");
    skillGapLabel(*words, l10n.skillGapDepartmentPrefix() + skillGapText(item, "department"));
    row->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);
    auto* badge = Gtk::make_managed<Gtk::Label>(levelText(item));
    // At full opacity the surface doesn't show through, so both schemes give the same contrast.
    ui::addWidgetCss(*badge, "label { background-color: " + skillGapRgba(kGapBadge, 1.0) + "; color: " +
                                 skillGapInk(kGapBadge, 1.0) + "; padding: 2px 8px; border-radius: 10px; }");
    row->pack_end(*badge, Gtk::PACK_SHRINK);
    gaps->pack_start(*row, Gtk::PACK_SHRINK);
  }
  cards_->pack_start(*gaps, Gtk::PACK_EXPAND_WIDGET);
  auto* advice = skillGapCard();
  skillGapIconRow(*advice, "applications-science-symbolic", l10n.skillGapRecommendationsTitle());
  if (layout.recommendations.empty()) skillGapLabel(*advice, l10n.skillGapNoRecommendations());
  for (const Recommendation& entry : layout.recommendations) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->pack_start(*Gtk::make_managed<Gtk::Image>("starred-symbolic", Gtk::ICON_SIZE_MENU), Gtk::PACK_SHRINK);
    // The sentence is joined from translated pieces in a fixed order: track, department, skill. A
    // translation has to fit that order.
    skillGapLabel(*row, std::string(l10n.skillGapRecommendationStart()) + entry.track +
                            l10n.skillGapRecommendationSector() + entry.department + l10n.skillGapRecommendationGap() +
                            entry.skill + l10n.skillGapRecommendationEnd());
    advice->pack_start(*row, Gtk::PACK_SHRINK);
  }
  cards_->pack_start(*advice, Gtk::PACK_EXPAND_WIDGET);
  page->pack_start(*cards_, Gtk::PACK_SHRINK);
  // GTK widgets start hidden, and the constructor's show_all() doesn't reach pages built later, so
  // each page shows its own children once all are packed.
  page->show_all();
  return page;
}

}  // namespace quorlen::app
