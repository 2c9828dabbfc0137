/*
 * Builds the bottom sheet that creates or edits a track on top of a TrackEditorState, which it
 * shares with the add-videos sheet. Employee ticks and changes to the video list go into that
 * state at once, while the text fields and the active switch stay in their widgets until
 * readFields() copies them. save() therefore reads the fields, asks the state for a problem and
 * then sends its body through the TrackProvider; finishSave() closes the sheet or unlocks it for
 * another try. Video rows carry their index in their handlers, so a changed list has to be rebuilt
 * by refreshVideos().
 */
#include "app/console_content/track_editor_sheet.h"

#include <atkmm/object.h>
#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/cellrenderertoggle.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listboxrow.h>

#include "app/console/console_language.h"
#include "app/console/management_provider.h"
#include "app/console_content/track_add_videos_sheet.h"
#include "app/learning/track_provider.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/overlays/overlay_host.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_disposal.h"

namespace quorlen::app {
namespace {

constexpr ui::Color kEditorGreen(0xFF4CAF50);
constexpr ui::Color kEditorRedAccent(0xFFFF5252);
// Drag source and drop target must name the same type; a private one keeps ordinary text drags
// from being taken for a row.
const char* const kEntryTarget = "application/x-quorlen-track-entry";

// The label is managed, so the container it is packed into deletes it. Without css no style is
// attached.
Gtk::Label* editorLabel(const std::string& text, const std::string& css = {}) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  if (!css.empty()) ui::addWidgetCss(*label, "label { " + css + " }");
  return label;
}

// Without a messenger the message is dropped, so callers need no check of their own.
void editorSnack(ui::Messenger* messenger, std::string text, ui::Color colour) {
  if (messenger) messenger->showSnackBar(ui::SnackBar{std::move(text), colour});
}

}  // namespace

// Fills the widgets from the state once; later changes of its text fields would not show. The
// initialisers read state_ and employeeColumns_, so these must be declared before save_ and
// employeeStore_.
TrackEditorSheet::TrackEditorSheet(const AppLocalizations& texts, std::shared_ptr<TrackEditorState> state,
                                   ui::DialogHandle<bool> handle, ui::Messenger* messenger)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      texts_(texts),
      state_(std::move(state)),
      handle_(std::move(handle)),
      messenger_(messenger),
      column_(Gtk::ORIENTATION_VERTICAL, 12),
      description_("", 2),
      employeeStore_(Gtk::ListStore::create(employeeColumns_)),
      add_(texts.trkEdAdd()),
      save_(state_->editing() ? texts.trkEdSaveEdit() : texts.trkCreate()) {
  // The CSS rule below selects by this name, so the two must change together.
  set_name("track_editor_sheet");
  ui::addWidgetCss(*this, "box#track_editor_sheet { border-radius: 24px 24px 0 0; }");
  column_.set_border_width(20);
  auto* grab = Gtk::make_managed<Gtk::Box>();
  grab->set_size_request(40, 4);
  grab->set_halign(Gtk::ALIGN_CENTER);
  ui::addWidgetCss(*grab, "box { background-color: rgba(128,128,128,0.5); border-radius: 2px; }");
  column_.pack_start(*grab, Gtk::PACK_SHRINK);
  column_.pack_start(*editorLabel(state_->editing() ? texts.trkEdHeadingEdit() : texts.trkEdHeadingCreate(),
                                  "font-weight: bold; font-size: 20px;"),
                     Gtk::PACK_SHRINK);

  title_.set_text(state_->title);
  description_.setText(state_->description);
  thumbnail_.set_text(state_->thumbnail);
  bonus_.set_text(state_->bonus);
  // This is a hint for on-screen keyboards and rejects nothing. The bonus and the deadline remain
  // text, and are handed to the state as typed.
  bonus_.set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
  deadline_.set_text(state_->deadline);
  deadline_.set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
  // Side by side they share the row, also on a phone.
  bonus_.set_width_chars(6);
  deadline_.set_width_chars(6);
  departments_.set_text(state_->departments);
  column_.pack_start(field(title_, texts.trkEdTitle(), "insert-text-symbolic"), Gtk::PACK_SHRINK);
  column_.pack_start(field(description_, texts.trkEdDescription(), "format-justify-left-symbolic"), Gtk::PACK_SHRINK);
  column_.pack_start(field(thumbnail_, texts.trkEdThumbnail(), "image-x-generic-symbolic"), Gtk::PACK_SHRINK);
  auto* numbers = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  // Both fields get the same width, whichever caption is longer.
  numbers->set_homogeneous(true);
  numbers->pack_start(field(bonus_, texts.trkEdBonus(), "starred-symbolic"), Gtk::PACK_EXPAND_WIDGET);
  numbers->pack_start(field(deadline_, texts.trkEdDeadline(), "alarm-symbolic"), Gtk::PACK_EXPAND_WIDGET);
  column_.pack_start(*numbers, Gtk::PACK_SHRINK);
  column_.pack_start(field(departments_, texts.trkEdDepartments(), "network-workgroup-symbolic"), Gtk::PACK_SHRINK);

  // Employees: one model row each with a toggle column, so thousands of
  // employees cost one view, not thousands of check buttons.
  column_.pack_start(*editorLabel(texts.trkEdEmployees()), Gtk::PACK_SHRINK);
  // Rows are appended in the order of employees(), so a row number is also the employee's index.
  // toggleEmployee() relies on this.
  for (const TrackEditorState::Employee& employee : state_->employees()) {
    Gtk::TreeModel::Row row = *employeeStore_->append();
    row[employeeColumns_.ticked] = state_->isTargeted(employee.id);
    row[employeeColumns_.name] = ui::PlainText::sanitize(employee.name);
  }
  employees_.set_model(employeeStore_);
  employees_.set_headers_visible(false);
  employees_.get_accessible()->set_name(texts.trkEdEmployees());
  auto* tick = Gtk::make_managed<Gtk::CellRendererToggle>();
  // The click reports a path such as "12", which for this flat list is the row number. The tick
  // itself changes when toggleEmployee() writes the model.
  tick->signal_toggled().connect(
      [this](const Glib::ustring& path) { toggleEmployee(static_cast<std::size_t>(std::stoul(path.raw()))); });
  employees_.append_column("", *tick);
  employees_.get_column(0)->add_attribute(tick->property_active(), employeeColumns_.ticked);
  employees_.append_column("", employeeColumns_.name);
  employees_.set_fixed_height_mode(false);
  // The list scrolls within a fixed height, so many employees do not push the fields below out of
  // reach.
  employeeScroller_.set_size_request(-1, 100);
  employeeScroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  employeeScroller_.add(employees_);
  column_.pack_start(employeeScroller_, Gtk::PACK_SHRINK);

  auto* videoBar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  videosHeading_.set_xalign(0);
  ui::addWidgetCss(videosHeading_, "label { font-weight: bold; }");
  videoBar->pack_start(videosHeading_, Gtk::PACK_EXPAND_WIDGET);
  add_.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  add_.set_always_show_image(true);
  add_.get_accessible()->set_name(texts.trkEdAdd());
  add_.signal_clicked().connect([this] { openAddVideos(); });
  videoBar->pack_end(add_, Gtk::PACK_SHRINK);
  column_.pack_start(*videoBar, Gtk::PACK_SHRINK);
  videos_.set_selection_mode(Gtk::SELECTION_NONE);
  videos_.get_accessible()->set_name(texts.trkEdVideos());
  videoScroller_.set_size_request(-1, 200);
  videoScroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  videoScroller_.add(videos_);
  // Exempt from show_all(), as is the "no videos" label: otherwise showing the sheet would reveal
  // both, whereas refreshVideos() shows one of the two.
  videoScroller_.set_no_show_all(true);
  column_.pack_start(videoScroller_, Gtk::PACK_SHRINK);
  ui::PlainText::set(noVideos_, texts.trkEdNoVideos());
  noVideos_.set_no_show_all(true);
  column_.pack_start(noVideos_, Gtk::PACK_SHRINK);

  auto* activeRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* activeLabel = editorLabel(texts.trkEdActive());
  activeRow->pack_start(*activeLabel, Gtk::PACK_EXPAND_WIDGET);
  active_.set_active(state_->isActive);
  active_.get_accessible()->set_name(texts.trkEdActive());
  activeRow->pack_end(active_, Gtk::PACK_SHRINK);
  column_.pack_start(*activeRow, Gtk::PACK_SHRINK);

  save_.set_name("track_editor_save");
  save_.get_accessible()->set_name(save_.get_label());
  ui::addWidgetCss(save_, "button { padding: 12px; font-weight: bold; }");
  save_.signal_clicked().connect([this] { save(); });
  column_.pack_start(save_, Gtk::PACK_SHRINK);

  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  scroller_.add(column_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  // Last, when the list, its heading and the placeholder are all set up; it fills in the count and
  // the rows the track already has.
  refreshVideos();
}

TrackEditorSheet::~TrackEditorSheet() = default;

// Gathers everything the sheet needs from the context before showing it. Without a
// ManagementProvider in scope the sheet still opens, with no employees and no videos to offer. The
// result of the sheet is not awaited, since a successful save goes through the TrackProvider.
void TrackEditorSheet::open(Gtk::Widget& context, std::optional<TrackModel> track) {
  std::vector<nlohmann::json> employees;
  std::vector<std::shared_ptr<nlohmann::json>> videos;
  if (auto* console = ui::StateScope::maybeRead<ManagementProvider>(context)) {
    employees = console->employees();
    videos = console->videos();
  }
  auto state = std::make_shared<TrackEditorState>(TrackEditorState::open(track, employees, videos));
  // Kept as a pointer by the builder and as a reference by the sheet, so the texts must outlive
  // both.
  const AppLocalizations* texts = &ConsoleLanguage::of(context);
  ui::Messenger* messenger = ui::Messenger::of(context);
  int height = 600;
  // Leaves 24 pixels of the window free but does not go below 300: a window 800 high gives 776,
  // one 310 high gives 300. The 600 applies when there is no toplevel.
  if (Gtk::Widget* top = context.get_toplevel()) height = std::max(300, top->get_allocated_height() - 24);
  ui::DialogBuilder<bool> builder = [texts, state, messenger,
                                     height](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    auto sheet = std::make_unique<TrackEditorSheet>(*texts, state, std::move(handle), messenger);
    sheet->set_size_request(-1, height);
    return sheet;
  };
  async::detach(ui::showBottomSheet<bool>(context, std::move(builder)));
}

// Finds the editor only while it is the top overlay; with another sheet or dialog over it, or
// without a host, the answer is null.
TrackEditorSheet* TrackEditorSheet::shown(const Gtk::Widget& context) {
  ui::OverlayHost* host = ui::OverlayHost::of(context);
  if (!host) return nullptr;
  return dynamic_cast<TrackEditorSheet*>(host->topContent());
}

// Wraps an input in a captioned box. The box is managed and must be packed by the caller, while
// the input remains a member of the sheet. The caption also becomes the accessible name, since the
// input has no text of its own to announce it.
Gtk::Widget& TrackEditorSheet::field(Gtk::Widget& input, const std::string& label, const char* icon) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* caption = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
  caption->pack_start(*image, Gtk::PACK_SHRINK);
  auto* text = editorLabel(label, "font-size: 12px; opacity: 0.8;");
  // On a phone the captions of the fields that share a row wrap.
  text->set_line_wrap(true);
  text->set_mnemonic_widget(input);
  caption->pack_start(*text, Gtk::PACK_SHRINK);
  box->pack_start(*caption, Gtk::PACK_SHRINK);
  input.get_accessible()->set_name(label);
  // Names both entry and textview because the description is a multi-line view and the other
  // inputs are entries.
  ui::addWidgetCss(input,
                   "entry, textview { background-color: alpha(@on_surface, 0.05); border: 1px solid "
                   "alpha(@on_surface, 0.12); border-radius: 12px; } textview text { background-color: "
                   "transparent; } entry:focus, textview:focus { border-color: #448AFF; }");
  box->pack_start(input, Gtk::PACK_SHRINK);
  return *box;
}

// Flips one employee in the state and then writes the ticks of all rows from it. The state is
// changed first, as the loop below reads the result back.
void TrackEditorSheet::toggleEmployee(std::size_t index) {
  if (index >= state_->employees().size()) return;
  const std::string& id = state_->employees()[index].id;
  const bool now = !state_->isTargeted(id);
  state_->setTargeted(id, now);
  Gtk::TreeModel::Children rows = employeeStore_->children();
  std::size_t i = 0;
  for (Gtk::TreeModel::Row row : rows) {
    // Employees sharing an id tick together, as their state is one.
    if (i < state_->employees().size()) row[employeeColumns_.ticked] = state_->isTargeted(state_->employees()[i].id);
    ++i;
  }
}

// Copies the raw input without checking it; problem() judges it afterwards. Employees and videos
// are absent here because their handlers have already changed the state.
void TrackEditorSheet::readFields() {
  state_->title = title_.get_text();
  state_->description = description_.text();
  state_->thumbnail = thumbnail_.get_text();
  state_->bonus = bonus_.get_text();
  state_->deadline = deadline_.get_text();
  state_->departments = departments_.get_text();
  state_->isActive = active_.get_active();
}

// Reads the fields first so that the JSON matches what is on screen, which means that asking for
// the body also updates the state.
nlohmann::ordered_json TrackEditorSheet::body() {
  readFields();
  return state_->body();
}

// Rebuilds the whole list from the state. Taking one entry out shifts the numbers of those behind
// it, and with them the indexes held by their handlers, so patching single rows would leave the
// others acting on the wrong video.
void TrackEditorSheet::refreshVideos() {
  const std::size_t count = state_->entries().size();
  videosHeading_.set_text(std::string(texts_.trkEdVideos()) + " (" + std::to_string(count) + ")");
  ui::WidgetDisposal::takeOutChildren(videos_);
  for (std::size_t i = 0; i < count; ++i) videos_.append(*buildVideoRow(i));
  // Needed on its own, because the scroller's exemption from show_all() keeps an outer call from
  // reaching the new rows.
  videos_.show_all();
  videoScroller_.set_visible(count > 0);
  noVideos_.set_visible(count == 0);
}

// Builds the row for one entry. Its handlers keep the index and not the entry, whose reference may
// not survive a change of the list. Counting starts at 0 inside and at 1 for the user: index 0 is
// named "track_video_row_0" but shows badge 1.
Gtk::Widget* TrackEditorSheet::buildVideoRow(std::size_t index) {
  const TrackEditorState::Entry& entry = state_->entries()[index];
  auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
  row->set_name("track_video_row_" + std::to_string(index));
  row->set_can_focus(true);
  row->get_accessible()->set_name(std::to_string(index + 1) + ". " + entry.title);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  line->set_border_width(4);
  auto* badge = editorLabel(std::to_string(index + 1),
                            "background-color: #448AFF; color: white; border-radius: 12px; padding: 2px 8px;");
  line->pack_start(*badge, Gtk::PACK_SHRINK);
  auto* title = editorLabel(entry.title);
  ui::ShortenedText::ellipsize(*title);
  line->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  auto* remove = Gtk::make_managed<Gtk::Button>();
  remove->set_image_from_icon_name("list-remove-symbolic", Gtk::ICON_SIZE_BUTTON);
  remove->set_relief(Gtk::RELIEF_NONE);
  remove->set_tooltip_text(texts_.trkEdRemoveVideo());
  remove->get_accessible()->set_name(texts_.trkEdRemoveVideo() + std::string(": ") + entry.title);
  ui::addWidgetCss(*remove, "button { color: " + ui::inkCss(std::string("#FF5252")) + "; }");
  remove->signal_clicked().connect([this, index] { removeRow(index); });
  line->pack_start(*remove, Gtk::PACK_SHRINK);

  // The handle is the drag source; the whole row takes drops.
  auto* handle = Gtk::make_managed<Gtk::EventBox>();
  auto* grip = Gtk::make_managed<Gtk::Image>();
  grip->set_from_icon_name("open-menu-symbolic", Gtk::ICON_SIZE_BUTTON);
  handle->add(*grip);
  handle->set_tooltip_text(texts_.trkEdHandle());
  handle->get_accessible()->set_name(texts_.trkEdHandle());
  std::vector<Gtk::TargetEntry> targets = {Gtk::TargetEntry(kEntryTarget, Gtk::TARGET_SAME_APP, 0)};
  handle->drag_source_set(targets, Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
  // The drag carries the row's index as text, "2" for the third row, which the receiving row
  // parses back.
  handle->signal_drag_data_get().connect([index](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint,
                                                 guint) { data.set(kEntryTarget, std::to_string(index)); });
  line->pack_start(*handle, Gtk::PACK_SHRINK);
  row->add(*line);

  row->drag_dest_set(targets, Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_MOVE);
  row->signal_drag_motion().connect([row](const Glib::RefPtr<Gdk::DragContext>&, int, int y, guint) {
    // The middle decides the side: in a row 50 high, y = 25 means above and y = 26 below. The drop
    // handler uses the same test, so the line shows where the row will land.
    const bool after = y > row->get_allocated_height() / 2;
    // The drop line: above or below the row under the pointer.
    auto style = row->get_style_context();
    // The opposite class goes first, or crossing the middle would leave both lines drawn.
    style->remove_class(after ? "drop-above" : "drop-below");
    style->add_class(after ? "drop-below" : "drop-above");
    return false;
  });
  row->signal_drag_leave().connect([row](const Glib::RefPtr<Gdk::DragContext>&, guint) {
    row->get_style_context()->remove_class("drop-above");
    row->get_style_context()->remove_class("drop-below");
  });
  ui::addWidgetCss(*row,
                   "row.drop-above { border-top: 2px solid #448AFF; } row.drop-below { border-bottom: 2px solid "
                   "#448AFF; }");
  row->signal_drag_data_received().connect([this, row, index](const Glib::RefPtr<Gdk::DragContext>& context, int, int y,
                                                              const Gtk::SelectionData& data, guint, guint time) {
    // Worked out now and captured by value, since the row may be gone by the time the idle
    // callback runs.
    const bool after = y > row->get_allocated_height() / 2;
    std::size_t from = 0;
    bool read = false;
    try {
      // Text that is not a number makes stoul() throw; read then stays false and the drag finishes
      // as failed, without a move.
      from = static_cast<std::size_t>(std::stoul(data.get_data_as_string()));
      read = true;
    } catch (const std::exception&) {
    }
    context->drag_finish(read, false, time);
    if (read) {
      // The rows are rebuilt by the move: leave the handler first.
      Glib::signal_idle().connect_once([this, alive = lifetime_.weak(), from, index, after] {
        if (alive.alive()) dropRow(from, index, after);
      });
    }
  });
  row->signal_key_press_event().connect(
      [this, index](GdkEventKey* event) {
        // Only Alt with an arrow moves the row; plain arrows pass on to the list's own navigation.
        if ((event->state & GDK_MOD1_MASK) == 0) return false;
        if (event->keyval == GDK_KEY_Up || event->keyval == GDK_KEY_KP_Up) {
          // Deferred like the drop, because the move replaces the row whose key handler is still
          // running. The token covers a sheet closed before the idle callback comes.
          Glib::signal_idle().connect_once([this, alive = lifetime_.weak(), index] {
            if (alive.alive()) moveRowBy(index, -1);
          });
          return true;
        }
        if (event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_KP_Down) {
          Glib::signal_idle().connect_once([this, alive = lifetime_.weak(), index] {
            if (alive.alive()) moveRowBy(index, 1);
          });
          return true;
        }
        return false;
      },
      false);
  return row;
}

// Turns a drop on a row into a gap between rows, counted while the dragged entry is still in
// place. Dropping row 0 on the lower half of row 2 passes 3, on its upper half 2.
void TrackEditorSheet::dropRow(std::size_t from, std::size_t target, bool after) {
  state_->moveEntry(from, after ? target + 1 : target);
  refreshVideos();
}

void TrackEditorSheet::moveRowBy(std::size_t index, int step) {
  const std::size_t count = state_->entries().size();
  // The call comes from an idle callback, so the list may have become shorter since the key press.
  if (index >= count) return;
  std::size_t landed = index;
  if (step < 0 && index > 0) {
    state_->moveEntry(index, index - 1);
    landed = index - 1;
  } else if (step > 0 && index + 1 < count) {
    // Gaps are counted before the entry leaves its place, so one step down is index + 2: entry 1
    // goes to gap 3 and ends up at index 2. Passing index + 1 would name the gap right behind the
    // entry itself.
    state_->moveEntry(index, index + 2);
    landed = index + 1;
  }
  // Runs at either end of the list too, where nothing moved; the focus then returns to the same
  // index.
  refreshVideos();
  // The focus follows the moved row.
  if (Gtk::ListBoxRow* row = videos_.get_row_at_index(static_cast<int>(landed))) row->grab_focus();
}

void TrackEditorSheet::removeRow(std::size_t index) {
  state_->removeEntry(index);
  refreshVideos();
}

// Opens the video picker on the same state object, so a tick there alters this sheet's entries
// directly and the callback only has to redraw them.
void TrackEditorSheet::openAddVideos() {
  const AppLocalizations* texts = &texts_;
  std::shared_ptr<TrackEditorState> state = state_;
  // Bound to this sheet's lifetime, because the picker holds the callback and might otherwise call
  // into a destroyed editor.
  std::function<void()> changed = lifetime_.wrap([this] { refreshVideos(); });
  ui::DialogBuilder<bool> builder = [texts, state, changed](ui::DialogHandle<bool> handle) {
    return std::make_unique<TrackAddVideosSheet>(*texts, state, changed, std::move(handle));
  };
  async::detach(ui::showBottomSheet<bool>(*this, std::move(builder)));
}

// Checks and sends the track. A problem is reported in a snack bar and leaves the sheet open with
// its input, before any request is made.
void TrackEditorSheet::save() {
  // Keeps a second call from sending the track twice while the first is under way, even if it does
  // not come from the button.
  if (saving_) return;
  readFields();
  switch (state_->problem()) {
    case TrackEditorState::Problem::NoTitle:
      editorSnack(messenger_, texts_.trkEdNoTitle(), kEditorRedAccent);
      return;
    case TrackEditorState::Problem::NoVideo:
      editorSnack(messenger_, texts_.trkEdNoVideo(), kEditorRedAccent);
      return;
    case TrackEditorState::Problem::None:
      break;
  }
  auto* tracks = ui::StateScope::maybeRead<TrackProvider>(*this);
  if (!tracks) return;
  // Set after the last early return; set sooner, a rejected attempt would leave the sheet locked,
  // as finishSave() is what clears it.
  saving_ = true;
  save_.set_sensitive(false);
  // Captures nothing on purpose: a coroutine lambda's captures live in the lambda object, which is
  // gone when save() returns, whereas parameters are kept in the coroutine's frame.
  auto run = [](TrackEditorSheet* self, async::LifetimeToken::Weak alive, TrackProvider* holder,
                std::optional<std::string> trackId, nlohmann::ordered_json body) -> async::Task<void> {
    async::Task<bool> saving =
        trackId ? holder->updateTrack(*trackId, std::move(body)) : holder->createTrack(std::move(body));
    const bool ok = co_await saving;
    // Dismissed meanwhile: the list has reloaded by itself, nothing to say.
    if (alive.alive()) self->finishSave(ok);
  };
  async::detach(run(this, lifetime_.weak(), tracks, state_->trackId(), state_->body()));
}

void TrackEditorSheet::finishSave(bool ok) {
  saving_ = false;
  save_.set_sensitive(true);
  // The handle can be closed while the sheet object still exists; the user has then left, and no
  // message is shown.
  if (!handle_.isOpen()) return;
  if (!ok) {
    // Everything entered stays for another try.
    editorSnack(messenger_, texts_.trkEdSaveFailed(), kEditorRedAccent);
    return;
  }
  // Messenger and text are copied to locals first, since closing may destroy the sheet and its
  // members before the message is shown.
  ui::Messenger* messenger = messenger_;
  const std::string done = state_->editing() ? texts_.trkEdUpdated() : texts_.trkEdCreated();
  handle_.close(true);
  editorSnack(messenger, done, kEditorGreen);
}

}  // namespace quorlen::app
