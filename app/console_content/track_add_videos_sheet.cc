/*
 * Shows the videos that can go into a track as a list with ticks, working directly on the
 * TrackEditorState it shares with the editor. The list store is a copy for display; the state
 * decides what is picked. A click goes through toggle(), which changes the state, brings the ticks
 * in line and then calls the editor back. Rows and available videos are matched by position, so
 * their order must stay the same.
 */
#include "app/console_content/track_add_videos_sheet.h"

#include <atkmm/object.h>
#include <glibmm/markup.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/cellrenderertoggle.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include "app/core/l10n/app_localizations.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {

TrackAddVideosSheet::TrackAddVideosSheet(const AppLocalizations& texts, std::shared_ptr<TrackEditorState> state,
                                         std::function<void()> changed, ui::DialogHandle<bool> handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      state_(std::move(state)),
      changed_(std::move(changed)),
      handle_(std::move(handle)),
      store_(Gtk::ListStore::create(columns_)),
      done_(texts.trkEdDone()) {
  set_border_width(16);
  set_size_request(-1, 420);
  ui::addWidgetCss(*this, "box { border-radius: 20px 20px 0 0; }");
  auto* heading = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*heading, texts.trkEdAddHeading());
  heading->set_xalign(0);
  ui::addWidgetCss(*heading, "label { font-weight: bold; font-size: 16px; }");
  pack_start(*heading, Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  for (const TrackEditorState::AvailableVideo& video : state_->available()) {
    Gtk::TreeModel::Row row = *store_->append();
    row[columns_.picked] = state_->isPicked(video);
    row[columns_.title] = ui::PlainText::sanitize(video.title);
    row[columns_.publicId] = ui::PlainText::sanitize(video.publicId);
    row[columns_.tooltip] = Glib::Markup::escape_text(ui::PlainText::sanitize(video.title));
  }
  view_.set_model(store_);
  view_.set_headers_visible(false);
  view_.get_accessible()->set_name(texts.trkEdAddHeading());
  auto* tick = Gtk::make_managed<Gtk::CellRendererToggle>();
  // The renderer does not flip its tick by itself; toggle() has to update the model. The list is
  // flat, so the path is just the row number: "3" becomes index 3.
  tick->signal_toggled().connect(
      [this](const Glib::ustring& path) { toggle(static_cast<std::size_t>(std::stoul(path.raw()))); });
  view_.append_column("", *tick);
  view_.get_column(0)->add_attribute(tick->property_active(), columns_.picked);
  view_.append_column("", columns_.title);
  // append_column() returns the new number of columns, so the third one gives 3 and idColumn is 2.
  const int idColumn = view_.append_column("", columns_.publicId) - 1;
  if (auto* idCell = dynamic_cast<Gtk::CellRendererText*>(view_.get_column_cell_renderer(idColumn))) {
    idCell->property_scale() = 0.8;
    idCell->property_foreground() = "#9E9E9E";
  }
  view_.get_column(1)->set_expand(true);
  // Long titles and ids are cut rather than widen the sheet past a phone's
  // width; a row's tooltip shows its title whole.
  for (int column : {1, idColumn}) {
    if (auto* cell = dynamic_cast<Gtk::CellRendererText*>(view_.get_column_cell_renderer(column)))
      cell->property_ellipsize() = Pango::ELLIPSIZE_END;
  }
  view_.set_tooltip_column(columns_.tooltip.index());
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(view_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  done_.get_accessible()->set_name(texts.trkEdDone());
  // Closing only ends the sheet: the ticks are already in the state, and dismissing it otherwise
  // does not take them back.
  done_.signal_clicked().connect([this] { handle_.close(true); });
  pack_start(done_, Gtk::PACK_SHRINK);
}

bool TrackAddVideosSheet::ticked(std::size_t index) const {
  // An index past the end counts as not ticked.
  if (index >= state_->available().size()) return false;
  return state_->isPicked(state_->available()[index]);
}

void TrackAddVideosSheet::toggle(std::size_t index) {
  if (index >= state_->available().size()) return;
  const TrackEditorState::AvailableVideo& video = state_->available()[index];
  state_->setPicked(video, !state_->isPicked(video));
  // Comes before the callback, so the ticks are current when the editor redraws.
  syncTicks();
  if (changed_) changed_();
}

void TrackAddVideosSheet::syncTicks() {
  std::size_t index = 0;
  for (Gtk::TreeModel::Row row : store_->children()) {
    if (index >= state_->available().size()) break;
    // Every row is compared again, not just the clicked one, so rows whose picked state changed
    // with it follow.
    const bool picked = state_->isPicked(state_->available()[index++]);
    // Writing only on a difference spares the view a row-changed signal for untouched rows.
    if (row[columns_.picked] != picked) row[columns_.picked] = picked;
  }
}

}  // namespace quorlen::app
