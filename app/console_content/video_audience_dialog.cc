/*
 * Lets the user edit a video's audience, deadline and prerequisite in one dialog and saves them
 * together. show() refuses a record it cannot read in full; otherwise the constructor builds the
 * widgets once, and from then on the handlers change audience_, dueDate_ or prerequisite_ and call
 * rebuild(), which writes that state back into the widgets. updating_ is set during rebuild() so
 * that the signals it causes are not taken for user input. The date picker and the save are
 * coroutines that check that the dialog still exists after their wait.
 */
#include "app/console_content/video_audience_dialog.h"

#include <algorithm>

#include <glib.h>
#include <glibmm/main.h>
#include <gtkmm/calendar.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <tuple>

#include "app/console/console_language.h"
#include "app/console/management_provider.h"
#include "app/console_content/company_video_record.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/video_service.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

using Tab = VideoAudience::Tab;

// A fixed 24 hours, in microseconds to match DateTime: 7 of them move a time by exactly 168 hours.
constexpr std::chrono::microseconds kAudienceDay = std::chrono::hours(24);

// A calendar day in local time.
struct AudienceDay {
  int year = 0;
  // Counted from 1, while Gtk::Calendar counts months from 0; the helpers below convert at that
  // border.
  int month = 1;
  int day = 1;
  // Compares year, then month, then day, so the order of the fields above makes it chronological:
  // 31 January comes before 1 February. The range tests and std::clamp rely on it.
  auto operator<=>(const AudienceDay&) const = default;
};

AudienceDay audienceLocalDay(DateTime time) {
  // Rounds down, also for times before 1970, where a plain cast would round towards zero and could
  // land on the next second.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
  GDateTime* local = g_date_time_new_from_unix_local(seconds);
  // The default day, year 0, comes back when the time cannot be converted.
  if (!local) return {};
  AudienceDay day{g_date_time_get_year(local), g_date_time_get_month(local), g_date_time_get_day_of_month(local)};
  g_date_time_unref(local);
  return day;
}

// Midnight local time of `day`.
DateTime audienceMidnight(const AudienceDay& day) {
  // GLib returns null for a date that does not exist; the result is then the default DateTime.
  GDateTime* local = g_date_time_new_local(day.year, day.month, day.day, 0, 0, 0);
  if (!local) return {};
  const gint64 seconds = g_date_time_to_unix(local);
  g_date_time_unref(local);
  return DateTime(std::chrono::seconds(seconds));
}

// Goes through Glib::ustring because the text is UTF-8: accented letters are converted as well,
// which a byte-by-byte conversion would miss.
std::string audienceUpper(const std::string& text) { return Glib::ustring(text).uppercase(); }

// The deadline's and the prerequisite's boxes: a faint outline with room
// inside it.
void audienceCard(Gtk::Box& box) {
  ui::addWidgetCss(box, "box { padding: 12px; border: 1px solid alpha(currentColor, 0.15); border-radius: 8px; }");
}

Gtk::Label* audienceHeading(Gtk::Box& box, const std::string& icon, const std::string& text) {
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->get_style_context()->add_class("heading");
  line->pack_start(*image, Gtk::PACK_SHRINK);
  line->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  box.pack_start(*line, Gtk::PACK_SHRINK);
  return label;
}

// Nests the tile's labels inside its check button, so a click on any of the texts toggles it. The
// labels are members of the Tile, which must therefore live as long as the button is shown.
void audienceStyleTile(VideoAudienceDialog::Tile& tile) {
  tile.title.set_xalign(0);
  ui::ShortenedText::ellipsize(tile.title);
  tile.hint.set_xalign(0);
  ui::ShortenedText::ellipsize(tile.hint);
  ui::addWidgetCss(tile.hint, "label { color: #E040FB; }");
  tile.subtitle.set_xalign(0);
  ui::ShortenedText::ellipsize(tile.subtitle);
  tile.subtitle.get_style_context()->add_class("dim-label");
  // The partial class has to set opacity back to 1, because the dim-label class on the same label
  // fades it.
  ui::addWidgetCss(tile.subtitle, "label.partial { color: rgba(224, 64, 251, 0.8); opacity: 1; }");
  tile.titleLine.pack_start(tile.title, Gtk::PACK_SHRINK);
  // The title takes only its own width and the hint gets the rest, so the hint follows directly
  // after the name.
  tile.titleLine.pack_start(tile.hint, Gtk::PACK_EXPAND_WIDGET);
  tile.text.pack_start(tile.titleLine, Gtk::PACK_SHRINK);
  tile.text.pack_start(tile.subtitle, Gtk::PACK_SHRINK);
  tile.check.add(tile.text);
}

void audienceSetTick(Gtk::CheckButton& check, VideoAudience::Tick tick) {
  // The inconsistent look does not change the active flag, so a partial tile is inactive
  // underneath. set_active() emits toggled when the flag changes, so this must run while updating_
  // is set.
  check.set_inconsistent(tick == VideoAudience::Tick::Partial);
  check.set_active(tick == VideoAudience::Tick::Ticked);
}

// Marks the days of the shown month that lie outside [first, last]: GTK 3's
// calendar has no bounds of its own.
void audienceMarkOutOfRange(Gtk::Calendar& calendar, const AudienceDay& first, const AudienceDay& last) {
  guint year = 0, month = 0, day = 0;
  calendar.get_date(year, month, day);
  // Marks belong to day numbers, not to a month, so those of the month shown before would carry
  // over.
  calendar.clear_marks();
  // GLib counts months from 1 and the calendar from 0, hence the + 1.
  const int days = g_date_get_days_in_month(static_cast<GDateMonth>(month + 1), static_cast<GDateYear>(year));
  for (int d = 1; d <= days; ++d) {
    const AudienceDay shown{static_cast<int>(year), static_cast<int>(month) + 1, d};
    // If the range starts on 10 March, March shows days 1 to 9 marked, and a month wholly inside
    // the range shows none.
    if (shown < first || shown > last) calendar.mark_day(d);
  }
}

// The day is 0 when the calendar has no day selected, so callers must test for that before using
// the result as a date.
AudienceDay audienceCalendarDay(const Gtk::Calendar& calendar) {
  guint year = 0, month = 0, day = 0;
  calendar.get_date(year, month, day);
  return {static_cast<int>(year), static_cast<int>(month) + 1, static_cast<int>(day)};
}

}  // namespace

// ---- Opening ----------------------------------------------------------------------

std::optional<VideoAudienceDialog::Start> VideoAudienceDialog::readRecord(const nlohmann::json& record) {
  // Each unreadable value makes the whole result empty instead of falling back to a default. Empty
  // lists mean everyone, so a dialog opened with guessed values would drop the stored restriction
  // on the next save.
  if (CompanyVideoRecord::publicId(record).empty()) return std::nullopt;
  Start start;
  auto users = CompanyVideoRecord::textList(record, "restrictedToUsers");
  auto sectors = CompanyVideoRecord::textList(record, "targetedDepartments");
  auto regions = CompanyVideoRecord::textList(record, "targetedRegions");
  if (!users || !sectors || !regions) return std::nullopt;
  start.lists = VideoAudience::Lists{std::move(*users), std::move(*sectors), std::move(*regions)};
  if (CompanyVideoRecord::hasDueDate(record)) {
    const nlohmann::json& due = record["dueDate"];
    if (due.is_string()) start.dueDate = IsoDateTime::parse(due.get<std::string>());
    // Covers both a value that is not a string and a string that does not parse, since either
    // leaves dueDate empty.
    if (!start.dueDate) return std::nullopt;
  }
  // contains() has to come first: operator[] on a const json must not be used with a missing key.
  // A null counts as no prerequisite.
  if (record.contains("prerequisiteVideoId") && !record["prerequisiteVideoId"].is_null()) {
    // A numeric id is kept as its digits, as the row's toggles send it back.
    start.prerequisite = CompanyVideoRecord::storedPrerequisite(record);
    if (!start.prerequisite) return std::nullopt;
  }
  return start;
}

// Without a record, a state scope or a registered provider the call does nothing. Only an
// unreadable record is reported to the user.
void VideoAudienceDialog::show(Gtk::Widget& parent, std::shared_ptr<nlohmann::json> record, async::Clock& clock) {
  if (!record) return;
  ui::StateScope* scope = ui::StateScope::of(parent);
  if (!scope || !scope->isRegistered<ManagementProvider>()) return;
  const AppLocalizations& texts = ConsoleLanguage::of(parent);
  std::optional<Start> start = readRecord(*record);
  if (!start) {
    ui::SnackBar::show(parent, texts.audienceUnreadable(), ui::colors::red);
    return;
  }
  std::shared_ptr<ManagementProvider> provider = scope->getShared<ManagementProvider>();
  // Mutable because `start` is moved into the dialog, so the builder is good for one call. Record
  // and provider are shared and stay alive with the dialog, while `texts` and `clock` are held by
  // reference and must outlive it.
  ui::DialogBuilder<bool> builder = [record, provider, start = std::move(*start), &texts,
                                     &clock](ui::DialogHandle<bool> handle) mutable {
    return std::unique_ptr<Gtk::Widget>(
        std::make_unique<VideoAudienceDialog>(std::move(handle), record, provider, std::move(start), texts, clock));
  };
  // The dialog's result is dropped here; what follows a successful save is done inside save().
  async::detach(ui::showDialog<bool>(parent, std::move(builder)));
}

// ---- Building ---------------------------------------------------------------------

VideoAudienceDialog::VideoAudienceDialog(ui::DialogHandle<bool> handle, std::shared_ptr<nlohmann::json> record,
                                         std::shared_ptr<ManagementProvider> provider, Start start,
                                         const AppLocalizations& texts, async::Clock& clock)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      handle_(std::move(handle)),
      record_(std::move(record)),
      provider_(std::move(provider)),
      texts_(texts),
      clock_(clock),
      audience_({}, std::move(start.lists)),
      dueDate_(start.dueDate),
      prerequisite_(std::move(start.prerequisite)) {
  // The company's lists are read once, when the dialog opens.
  employeesAvailable_ = provider_->employeesState() == ManagementProvider::LoadState::Loaded;
  // audience_ was first made with the record's lists and no employees. It is replaced here, before
  // any tab is built, because the member tiles refer to employees by their position in it.
  std::vector<VideoAudience::Member> members;
  for (const nlohmann::json& employee : provider_->employees()) members.push_back(VideoAudience::Member::of(employee));
  audience_ = VideoAudience(std::move(members), audience_.chosen());

  set_border_width(20);
  get_style_context()->add_class("dialog");
  buildHeader();
  boxes_.set_homogeneous(true);
  buildDeadlineBox();
  buildPrerequisiteBox();
  pack_start(boxes_, Gtk::PACK_SHRINK);

  // The order of these three calls is the order of the tabs, which makes page 0, selected below,
  // the sectors.
  buildDepartmentsTabList();
  buildRegionsTabList();
  buildCollaboratorsTabList();
  pack_start(tabs_, Gtk::PACK_EXPAND_WIDGET);

  cancel_.set_label(audienceUpper(texts_.libCancel()));
  cancel_.get_accessible()->set_name(texts_.libCancel());
  cancel_.signal_clicked().connect([this] { handle_.close(false); });
  save_.set_label(audienceUpper(texts_.audienceSave()));
  save_.get_accessible()->set_name(texts_.audienceSave());
  save_.get_style_context()->add_class("suggested-action");
  // The weak token lets the coroutine find out, after waiting for the server, whether this dialog
  // still exists.
  save_.signal_clicked().connect([this] { async::detach(save(lifetime_.weak())); });
  // pack_end() fills from the right, so the save button, packed first, ends up at the edge and
  // cancel to its left.
  actions_.pack_end(save_, Gtk::PACK_SHRINK);
  actions_.pack_end(cancel_, Gtk::PACK_SHRINK);
  pack_end(actions_, Gtk::PACK_SHRINK);

  // Comes before the page is selected, since a GTK notebook does not switch to a hidden page, and
  // before rebuild(), which decides which member tiles are visible.
  show_all();
  tabs_.set_current_page(0);
  relayout();
  rebuild();
}

// The handler on the window captures this dialog, and a sigc connection does not end by itself
// when its object is destroyed.
VideoAudienceDialog::~VideoAudienceDialog() { windowResized_.disconnect(); }

void VideoAudienceDialog::on_map() {
  Gtk::Box::on_map();
  // A widget can be mapped more than once; the test keeps it at one handler. The window is looked
  // up here because the dialog has none yet in its constructor.
  if (!windowResized_.connected()) {
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
      // Compares with the layout last applied and queues nothing when both values match.
      // relayout() stores them, so the allocation it causes does not start another round.
      windowResized_ = window->signal_size_allocate().connect([this](Gtk::Allocation&) {
        // Not during the window's allocation: the new size request waits for an idle.
        if (windowIsWide() != wide_ || contentWidth() != width_)
          Glib::signal_idle().connect_once(lifetime_.wrap([this] { relayout(); }));
      });
    }
  }
  // The constructor laid the dialog out without a window, so the real width is applied here.
  relayout();
}

bool VideoAudienceDialog::windowIsWide() const {
  const Gtk::Widget* top = get_toplevel();
  // Outside a window, as during construction, the wide layout is assumed.
  return !top || !top->get_is_toplevel() || top->get_allocated_width() >= kWideWidth;
}

int VideoAudienceDialog::contentWidth() const {
  // A narrow window's dialog frame keeps 8 px of margin and 16 of padding
  // on each side.
  constexpr int kNarrowFrame = 48;
  // Lower bound of the clamp, so kContentWidth must not be smaller than this.
  constexpr int kNarrowest = 280;
  const Gtk::Widget* top = get_toplevel();
  if (!top || !top->get_is_toplevel()) return kContentWidth;
  // A 300 px window leaves 252, which is raised to 280; a large window is held at kContentWidth.
  return std::clamp(top->get_allocated_width() - kNarrowFrame, kNarrowest, kContentWidth);
}

void VideoAudienceDialog::relayout() {
  wide_ = windowIsWide();
  width_ = contentWidth();
  boxes_.set_orientation(wide_ ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL);
  // Side by side the two boxes need less height; stacked, the dialog asks for 100 px more.
  set_size_request(width_, wide_ ? 550 : 650);
}

void VideoAudienceDialog::buildHeader() {
  auto* title = Gtk::make_managed<Gtk::Label>(texts_.audienceTitle());
  title->set_xalign(0);
  title->get_style_context()->add_class("title");
  pack_start(*title, Gtk::PACK_SHRINK);
  auto* video = Gtk::make_managed<Gtk::Label>();
  // A video without a title leaves this line empty, while the prerequisite list shows a substitute
  // text for one.
  ui::PlainText::set(*video, CompanyVideoRecord::shownTitle(*record_).value_or(""));
  video->set_xalign(0);
  ui::ShortenedText::ellipsize(*video);
  video->get_style_context()->add_class("dim-label");
  pack_start(*video, Gtk::PACK_SHRINK);
}

void VideoAudienceDialog::buildDeadlineBox() {
  audienceCard(deadlineBox_);
  audienceHeading(deadlineBox_, "x-office-calendar-symbolic", texts_.audienceDeadline());
  auto* chips = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  chips->pack_start(buildDeadlineOption(week_, "7d", 7), Gtk::PACK_SHRINK);
  chips->pack_start(buildDeadlineOption(fortnight_, "15d", 15), Gtk::PACK_SHRINK);
  calendar_.set_image_from_icon_name("x-office-calendar-symbolic", Gtk::ICON_SIZE_BUTTON);
  calendar_.set_relief(Gtk::RELIEF_NONE);
  calendar_.set_tooltip_text(texts_.audienceDeadline());
  calendar_.get_accessible()->set_name(texts_.audienceDeadline());
  calendar_.signal_clicked().connect([this] { async::detach(pickDueDate(lifetime_.weak())); });
  chips->pack_start(calendar_, Gtk::PACK_SHRINK);
  deadlineBox_.pack_start(*chips, Gtk::PACK_SHRINK);
  due_.set_xalign(0);
  ui::addWidgetCss(due_, "label.set { color: #4CAF50; font-weight: bold; }");
  deadlineBox_.pack_start(due_, Gtk::PACK_SHRINK);
  boxes_.pack_start(deadlineBox_, Gtk::PACK_EXPAND_WIDGET);
}

// Sets up one chip and hands it back for packing. `days` is both the offset added on a click and
// what rebuild() uses to decide whether the chip is lit.
Gtk::Button& VideoAudienceDialog::buildDeadlineOption(Gtk::Button& chip, const std::string& label, int days) {
  chip.set_label(label);
  chip.get_accessible()->set_name(label);
  // The theme's background image would cover the colours, so it is switched off first.
  ui::addWidgetCss(chip,
                   "button { background-image: none; background-color: alpha(#9E9E9E, 0.1); }"
                   "button.selected { background-color: #2196F3; border-color: #2196F3; color: white;"
                   " font-weight: bold; }");
  // The date is worked out at the click, not when the button is built, so it is right even if the
  // dialog stays open past midnight.
  chip.signal_clicked().connect([this, days] {
    // The chip's date keeps the time of day of now.
    dueDate_ = chipDate(days);
    rebuild();
  });
  return chip;
}

void VideoAudienceDialog::buildPrerequisiteBox() {
  audienceCard(prerequisiteColumn_);
  audienceHeading(prerequisiteColumn_, "insert-link-symbolic", texts_.audiencePrerequisite());
  prerequisiteBox_.get_accessible()->set_name(texts_.audiencePrerequisite());
  // The combo box draws its rows through cell renderers. Ellipsizing them keeps a long video title
  // from widening the dialog.
  for (Gtk::CellRenderer* cell : prerequisiteBox_.get_cells()) {
    if (auto* text = dynamic_cast<Gtk::CellRendererText*>(cell)) {
      text->property_ellipsize() = Pango::ELLIPSIZE_END;
      text->property_single_paragraph_mode() = true;
    }
  }
  prerequisiteBox_.signal_changed().connect([this] {
    // rebuildPrerequisites() refills the box and sets its active row, which emits this signal;
    // without the test rebuild() would call itself.
    if (updating_) return;
    const int row = prerequisiteBox_.get_active_row_number();
    // The row number is -1 when nothing is active.
    if (row < 0 || row >= static_cast<int>(prerequisiteIds_.size())) return;
    // Rows and prerequisiteIds_ run in parallel, and row 0 holds no id, which clears the
    // prerequisite.
    prerequisite_ = prerequisiteIds_[row];
    rebuild();
  });
  prerequisiteColumn_.pack_start(prerequisiteBox_, Gtk::PACK_SHRINK);
  boxes_.pack_start(prerequisiteColumn_, Gtk::PACK_EXPAND_WIDGET);
}

void VideoAudienceDialog::buildGroupTab(GroupPage& page, const std::vector<std::string>& names, bool available,
                                        const std::string& noneText) {
  // Names are shown once and empty ones are skipped: A, empty, A, B gives A and B. A group chosen
  // in the record but not among these names gets no tile, yet it stays in the audience's lists.
  if (available) {
    for (const std::string& name : names) {
      if (!name.empty() && std::find(page.listed.begin(), page.listed.end(), name) == page.listed.end()) {
        page.listed.push_back(name);
      }
    }
  }
  page.column.set_border_width(8);
  if (page.listed.empty()) {
    // A list that could not be read is not shown as an empty company.
    page.notice.set_text(available ? noneText : texts_.audienceListUnavailable());
    page.notice.set_line_wrap(true);
    page.notice.set_xalign(0);
    page.notice.get_style_context()->add_class(available ? "dim-label" : "error");
    page.column.pack_start(page.notice, Gtk::PACK_SHRINK);
  } else {
    page.selectAll.set_relief(Gtk::RELIEF_NONE);
    page.selectAll.set_halign(Gtk::ALIGN_END);
    // `page` may be captured by reference because it is one of the dialog's own members. No
    // updating_ test is needed, as changing a button's label does not emit clicked.
    page.selectAll.signal_clicked().connect([this, &page] {
      audience_.tapSelectAllGroups(page.tab, page.listed);
      rebuild();
    });
    page.column.pack_start(page.selectAll, Gtk::PACK_SHRINK);
    for (const std::string& name : page.listed) {
      // Held by pointer because its widgets sit in the page and cannot be moved when the vector
      // grows.
      auto tile = std::make_unique<Tile>();
      tile->key = name;
      audienceStyleTile(*tile);
      ui::PlainText::set(tile->title, name);
      tile->check.get_accessible()->set_name(name);
      // GTK has already flipped the check by now. The tap changes the audience, and rebuild() then
      // sets the check from the result, so the audience decides what is shown.
      tile->check.signal_toggled().connect([this, &page, name] {
        if (updating_) return;
        audience_.tapGroup(page.tab, name);
        rebuild();
      });
      page.column.pack_start(tile->check, Gtk::PACK_SHRINK);
      page.tiles.push_back(std::move(tile));
    }
  }
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Without horizontal scrolling the tiles are held to the page's width, and long names are
  // ellipsized instead.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(page.column);
  const std::string label = page.tab == Tab::Sectors ? texts_.audienceSectors() : texts_.audienceRegions();
  tabs_.append_page(*scroller, label);
}

// The list counts only when it was loaded. Otherwise buildGroupTab() ignores the names and shows
// the unavailable notice.
void VideoAudienceDialog::buildDepartmentsTabList() {
  buildGroupTab(sectors_, provider_->departments(),
                provider_->departmentsState() == ManagementProvider::LoadState::Loaded, texts_.audienceNoSectors());
}

void VideoAudienceDialog::buildRegionsTabList() {
  buildGroupTab(regions_, provider_->regions(), provider_->regionsState() == ManagementProvider::LoadState::Loaded,
                texts_.audienceNoRegions());
}

void VideoAudienceDialog::buildCollaboratorsTabList() {
  collaborators_.set_border_width(8);
  // Returns before the search field, the count and the tiles are set up, so memberTiles_ stays
  // empty. rebuildMembers() makes the same test and must keep doing so.
  if (!employeesAvailable_) {
    // Without the employees every count and select-all would be wrong.
    membersNotice_.set_text(texts_.audienceListUnavailable());
    membersNotice_.set_line_wrap(true);
    membersNotice_.set_xalign(0);
    membersNotice_.get_style_context()->add_class("error");
    collaborators_.pack_start(membersNotice_, Gtk::PACK_SHRINK);
    tabs_.append_page(collaborators_, texts_.audienceCollaborators());
    return;
  }
  search_.set_placeholder_text(texts_.audienceSearch());
  search_.get_accessible()->set_name(texts_.audienceSearch());
  search_.set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  // Not trimmed: the text is searched as typed.
  search_.signal_changed().connect([this] {
    // Only the visibility of tiles depends on this text; the choices are untouched by a search.
    searchText_ = search_.get_text();
    rebuild();
  });
  collaborators_.pack_start(search_, Gtk::PACK_SHRINK);
  auto* countLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  coverage_.set_xalign(0);
  countLine->pack_start(coverage_, Gtk::PACK_EXPAND_WIDGET);
  selectAllMembers_.set_relief(Gtk::RELIEF_NONE);
  selectAllMembers_.signal_clicked().connect([this] {
    audience_.tapSelectAllMembers();
    rebuild();
  });
  countLine->pack_end(selectAllMembers_, Gtk::PACK_SHRINK);
  collaborators_.pack_start(*countLine, Gtk::PACK_SHRINK);
  collaborators_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  const std::vector<VideoAudience::Member>& employees = audience_.employees();
  // Tile i belongs to employee i. The handlers keep the index rather than the id, because an id
  // can be empty; the index stays valid because the employees are not changed after the
  // constructor.
  for (std::size_t i = 0; i < employees.size(); ++i) {
    const VideoAudience::Member& member = employees[i];
    auto tile = std::make_unique<Tile>();
    tile->key = member.id;
    audienceStyleTile(*tile);
    ui::PlainText::set(tile->title, member.title());
    tile->check.get_accessible()->set_name(member.title());
    std::string subtitle;
    for (const std::string* part : {&member.email, &member.department, &member.region}) {
      // The separator goes only between parts that exist: without an e-mail the line reads
      // "department • region", with nothing in front.
      if (!part->empty()) subtitle += (subtitle.empty() ? "" : " • ") + *part;
    }
    ui::PlainText::set(tile->subtitle, subtitle);
    tile->check.signal_toggled().connect([this, i] {
      if (updating_) return;
      // Passes a reference into the employee list, which tapMember() reads but does not change.
      audience_.tapMember(audience_.employees()[i]);
      rebuild();
    });
    members_.pack_start(tile->check, Gtk::PACK_SHRINK);
    memberTiles_.push_back(std::move(tile));
  }
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(members_);
  collaborators_.pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  tabs_.append_page(collaborators_, texts_.audienceCollaborators());
}

// ---- Showing the working state -----------------------------------------------------

DateTime VideoAudienceDialog::now() const {
  // The dialog takes the current time from here, so the chips and the picker's bounds follow the
  // clock given to show().
  return std::chrono::time_point_cast<std::chrono::microseconds>(clock_.wallNow());
}

DateTime VideoAudienceDialog::chipDate(int days) const { return now() + days * kAudienceDay; }

bool VideoAudienceDialog::chipSelected(int days) const {
  // Reads the style class, so it tells what the last rebuild() showed, not what dueDate_ holds
  // now. A value other than 7 means the 15-day chip.
  return (days == 7 ? week_ : fortnight_).get_style_context()->has_class("selected");
}

// Brings the widgets in line with the state and does not change the choices themselves. The
// handlers call it after each change, also for every letter typed in the search.
void VideoAudienceDialog::rebuild() {
  updating_ = true;

  for (int days : {7, 15}) {
    Gtk::Button& button = chip(days);
    // Compares local days, not times: with today at 2 March 15:00, a deadline on 9 March at 08:00
    // lights the 7-day chip. A deadline set by a chip days ago no longer matches it.
    const bool selected = dueDate_ && audienceLocalDay(*dueDate_) == audienceLocalDay(chipDate(days));
    if (selected)
      button.get_style_context()->add_class("selected");
    else
      button.get_style_context()->remove_class("selected");
  }
  if (dueDate_) {
    const AudienceDay day = audienceLocalDay(*dueDate_);
    // Day, month and year without leading zeros, as in 5/3/2030.
    due_.set_text(texts_.audienceUntil() + std::to_string(day.day) + "/" + std::to_string(day.month) + "/" +
                  std::to_string(day.year));
    due_.get_style_context()->add_class("set");
    due_.get_style_context()->remove_class("dim-label");
  } else {
    due_.set_text(texts_.audienceNoDeadline());
    due_.get_style_context()->remove_class("set");
    due_.get_style_context()->add_class("dim-label");
  }

  rebuildPrerequisites();
  rebuildGroups(sectors_);
  rebuildGroups(regions_);
  rebuildMembers();
  // A change made while a save is running also ends up here and must not enable the button again.
  save_.set_sensitive(!saving_);
  updating_ = false;
}

void VideoAudienceDialog::rebuildPrerequisites() {
  // The library is read again on every rebuild: a reload may have changed it.
  const std::string self = CompanyVideoRecord::publicId(*record_);
  // Both vectors grow together, one entry per row, starting with the row for no prerequisite.
  std::vector<std::optional<std::string>> ids{std::nullopt};
  std::vector<std::string> labels{texts_.audienceNoPrerequisite()};
  for (const auto& video : provider_->videos()) {
    const std::string id = video ? CompanyVideoRecord::publicId(*video) : "";
    // Skips missing records, videos without an id, the video itself, which cannot be its own
    // prerequisite, and ids already listed.
    if (id.empty() || id == self || std::find(ids.begin(), ids.end(), std::optional(id)) != ids.end()) continue;
    ids.emplace_back(id);
    std::string title = CompanyVideoRecord::shownTitle(*video).value_or("Sem Título");
    // A line break in a title would split the row, so it becomes a space.
    std::replace_if(
        title.begin(), title.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    labels.push_back(ui::PlainText::sanitize(title));
  }
  // A prerequisite the library does not hold is kept, shown by its id.
  if (prerequisite_ && std::find(ids.begin(), ids.end(), prerequisite_) == ids.end()) {
    ids.emplace_back(prerequisite_);
    labels.push_back(ui::PlainText::sanitize(*prerequisite_));
  }
  // Refills the box only when a row has changed, since this runs on every rebuild and clearing the
  // box would also lose its active row.
  if (ids != prerequisiteIds_ || labels != prerequisiteLabels_) {
    prerequisiteIds_ = std::move(ids);
    prerequisiteLabels_ = std::move(labels);
    prerequisiteBox_.remove_all();
    for (const std::string& label : prerequisiteLabels_) prerequisiteBox_.append(label);
  }
  // Always finds a row: no prerequisite is row 0, and an id the library lacks was added above.
  const auto chosen = std::find(prerequisiteIds_.begin(), prerequisiteIds_.end(), prerequisite_);
  prerequisiteBox_.set_active(static_cast<int>(chosen - prerequisiteIds_.begin()));
}

void VideoAudienceDialog::rebuildGroups(GroupPage& page) {
  // A page with only a notice has neither a select-all button nor tiles to update.
  if (page.listed.empty()) return;
  page.selectAll.set_label(audience_.allGroupsChosen(page.tab, page.listed) ? texts_.audienceUnselectAll()
                                                                            : texts_.audienceSelectAll());
  page.selectAll.get_accessible()->set_name(page.selectAll.get_label());
  for (const auto& tile : page.tiles) {
    const VideoAudience::GroupTile state = audience_.groupTile(page.tab, tile->key);
    // May emit toggled, which the tile's handler ignores because rebuild() has set updating_.
    audienceSetTick(tile->check, state.tick);
    const bool partial = state.tick == VideoAudience::Tick::Partial;
    // Regions also count the access of a region ticked through picks alone.
    const bool withAccess = page.tab == Tab::Sectors ? partial : state.covered > 0 && !state.chosen;
    // A region of 3 whose members are all picked one by one reads "3 colaboradores • 3 com
    // acesso". A sector in the same state shows only the first part, because it is ticked and not
    // partial.
    std::string subtitle = std::to_string(state.members) + " colaboradores";
    if (withAccess) subtitle += " • " + std::to_string(state.covered) + " com acesso";
    tile->subtitle.set_text(subtitle);
    if (partial)
      tile->subtitle.get_style_context()->add_class("partial");
    else
      tile->subtitle.get_style_context()->remove_class("partial");
  }
}

void VideoAudienceDialog::rebuildMembers() {
  if (!employeesAvailable_) return;
  const std::vector<VideoAudience::Member>& employees = audience_.employees();
  const std::size_t covered = audience_.coveredCount();
  // Unlike everyMemberCovered() below, this is false for a company without employees, which then
  // reads "0 de 0 selecionados".
  if (audience_.allCovered())
    coverage_.set_text(texts_.audienceAllSelected());
  else
    coverage_.set_text(std::to_string(covered) + " de " + std::to_string(employees.size()) + " selecionados");
  selectAllMembers_.set_label(audience_.everyMemberCovered() ? texts_.audienceUnselectAll()
                                                             : texts_.audienceSelectAll());
  selectAllMembers_.get_accessible()->set_name(selectAllMembers_.get_label());
  for (std::size_t i = 0; i < employees.size(); ++i) {
    const VideoAudience::Member& member = employees[i];
    Tile& tile = *memberTiles_[i];
    // A hidden tile keeps its tick and still counts: the number above and the select-all button
    // work on all employees, whatever the search.
    tile.check.set_visible(VideoAudience::matches(member, searchText_));
    audienceSetTick(tile.check, audience_.isUserCovered(Tab::Collaborators, member) ? VideoAudience::Tick::Ticked
                                                                                    : VideoAudience::Tick::Unticked);
    // Tells why a member is ticked without having been picked. A picked member who also belongs to
    // a chosen group shows the group as well.
    const bool bySector = audience_.sectorChosen(member.department);
    const bool byRegion = audience_.regionChosen(member.region);
    std::string hint;
    if (bySector && byRegion)
      hint = " (Via Setor & Região)";
    else if (bySector)
      hint = " (Via Setor: " + member.department + ")";
    else if (byRegion)
      hint = " (Via Região: " + member.region + ")";
    // Set on every pass, also when empty, so that the hint disappears once the group is no longer
    // chosen.
    ui::PlainText::set(tile.hint, hint);
  }
}

// Returns null for a name that has no tile, as when the list was unavailable. The pointer belongs
// to the page and is valid as long as the dialog.
VideoAudienceDialog::Tile* VideoAudienceDialog::groupTile(VideoAudience::Tab tab, const std::string& name) {
  GroupPage& page = tab == Tab::Sectors ? sectors_ : regions_;
  for (const auto& tile : page.tiles) {
    if (tile->key == name) return tile.get();
  }
  return nullptr;
}

VideoAudienceDialog::Tile* VideoAudienceDialog::memberTile(std::size_t index) {
  // The index is the employee's position in the audience, not the position among the tiles a
  // search leaves visible.
  return index < memberTiles_.size() ? memberTiles_[index].get() : nullptr;
}

std::string VideoAudienceDialog::noticeText(VideoAudience::Tab tab) const {
  switch (tab) {
    case Tab::Sectors:
      // A notice is put into its page only when it is needed, so having a parent tells whether it
      // is shown.
      return sectors_.notice.get_parent() ? sectors_.notice.get_text() : "";
    case Tab::Regions:
      return regions_.notice.get_parent() ? regions_.notice.get_text() : "";
    case Tab::Collaborators:
      break;
  }
  return membersNotice_.get_parent() ? membersNotice_.get_text() : "";
}

Gtk::Button& VideoAudienceDialog::selectAllButton(VideoAudience::Tab tab) {
  switch (tab) {
    case Tab::Sectors:
      return sectors_.selectAll;
    case Tab::Regions:
      return regions_.selectAll;
    case Tab::Collaborators:
      break;
  }
  return selectAllMembers_;
}

// ---- Date picker and save --------------------------------------------------------

async::Task<void> VideoAudienceDialog::pickDueDate(async::LifetimeToken::Weak alive) {
  // Read once, so that both bounds and the default day come from the same moment.
  const DateTime current = now();
  const AudienceDay first = audienceLocalDay(current);
  const AudienceDay last = audienceLocalDay(current + kYearDays * kAudienceDay);
  // Without a deadline the picker opens one week ahead.
  AudienceDay initial = audienceLocalDay(dueDate_.value_or(current + 7 * kAudienceDay));
  // A stored date outside the bounds opens the picker on the nearest bound.
  initial = std::clamp(initial, first, last);
  // The builder captures this reference and plain values instead of the dialog itself.
  const AppLocalizations& texts = texts_;
  ui::DialogBuilder<DateTime> builder = [first, last, initial,
                                         &texts](ui::DialogHandle<DateTime> handle) -> std::unique_ptr<Gtk::Widget> {
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    box->set_border_width(16);
    box->get_style_context()->add_class("dialog");
    auto* calendar = Gtk::make_managed<Gtk::Calendar>();
    calendar->set_name("audienceCalendar");
    calendar->get_accessible()->set_name(texts.audienceDeadline());
    // Marked days are the refused ones: shown dim.
    ui::addWidgetCss(*calendar, "calendar:active { color: alpha(#9E9E9E, 0.5); }");
    // The month comes first so that the day is applied to the right month. The calendar's months
    // start at 0, so March is passed as 2.
    calendar->select_month(initial.month - 1, initial.year);
    calendar->select_day(initial.day);
    // Called by hand for the first month, because the month signal is connected only further down.
    audienceMarkOutOfRange(*calendar, first, last);
    box->pack_start(*calendar, Gtk::PACK_EXPAND_WIDGET);
    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* pick = Gtk::make_managed<Gtk::Button>(texts.audiencePickDay());
    pick->set_name("audiencePick");
    pick->get_accessible()->set_name(texts.audiencePickDay());
    auto* cancel = Gtk::make_managed<Gtk::Button>(audienceUpper(texts.libCancel()));
    cancel->get_accessible()->set_name(texts.libCancel());
    actions->pack_end(*pick, Gtk::PACK_SHRINK);
    actions->pack_end(*cancel, Gtk::PACK_SHRINK);
    box->pack_end(*actions, Gtk::PACK_SHRINK);
    auto inRange = [calendar, first, last] {
      const AudienceDay day = audienceCalendarDay(*calendar);
      // A selected day of 0 means none. Both bounds are allowed days.
      return day.day > 0 && day >= first && day <= last;
    };
    auto choose = [calendar, handle, inRange] {
      // A day outside the bounds is refused.
      if (inRange()) handle.close(audienceMidnight(audienceCalendarDay(*calendar)));
    };
    calendar->signal_month_changed().connect(
        [calendar, first, last] { audienceMarkOutOfRange(*calendar, first, last); });
    calendar->signal_day_selected().connect([pick, inRange] { pick->set_sensitive(inRange()); });
    // A double click does not go through the pick button, so its disabled state is no protection
    // here; that is why choose() tests the range itself.
    calendar->signal_day_selected_double_click().connect(choose);
    pick->signal_clicked().connect(choose);
    cancel->signal_clicked().connect([handle] { handle.dismiss(); });
    // Sets the button's first state, since no selection signal has reached the handler yet.
    pick->set_sensitive(inRange());
    box->show_all();
    return box;
  };
  std::optional<DateTime> picked = co_await ui::showDialog<DateTime>(*this, std::move(builder));
  // Without a picked day the deadline stays as it was. `alive` has to be tested before handle_,
  // which is a member and gone if the dialog was destroyed during the wait.
  if (!picked || !alive.alive() || !handle_.isOpen()) co_return;
  dueDate_ = *picked;
  rebuild();
}

async::Task<void> VideoAudienceDialog::save(async::LifetimeToken::Weak alive) {
  // Keeps a second request from starting while one is under way.
  if (saving_) co_return;
  saving_ = true;
  save_.set_sensitive(false);
  // A copy made before the wait: taps made meanwhile change audience_ but not what is being sent.
  VideoAudience::Lists lists = audience_.toSend();
  auto service = sl().get<services::VideoService>();
  const std::string id = CompanyVideoRecord::publicId(*record_);
  // Comments are sent as the record has them: a null would reset the flag.
  const bool comments = CompanyVideoRecord::allowComments(*record_);
  // A returned text is the failure message; an empty result means the save went through.
  std::optional<std::string> failure =
      co_await service->updateVideoAccess(id, std::move(lists.users), dueDate_, true, comments, prerequisite_,
                                          std::move(lists.sectors), std::move(lists.regions));
  // Same order as in pickDueDate(): nothing of the dialog, not even saving_, may be touched until
  // it is known to exist.
  if (!alive.alive() || !handle_.isOpen()) co_return;
  // Reset on success and on failure alike, so that a failed save can be repeated.
  saving_ = false;
  save_.set_sensitive(true);
  if (failure) {
    // The audience built so far stays for another try.
    ui::SnackBar::show(*this, texts_.libErrorPrefix() + *failure, ui::colors::red);
    co_return;
  }
  // Shown before the dialog closes, while this widget can still serve as the message's parent.
  ui::SnackBar::show(*this, texts_.audienceSaved(), ui::colors::green);
  // Not waited for: the dialog closes at once, and the reload goes on in the provider.
  async::detach(provider_->fetchVideos());
  // Comes last, so no member is used after the dialog has been told to close.
  handle_.close(true);
}

}  // namespace quorlen::app
