/*
 * Turns a video's tracks into two radio lists and keeps them in step with the page through the
 * callbacks in Page. The entry vectors are built first, fill() makes one row for each entry, and
 * rebuild() then marks the modes the page reports. A click runs the other way: the row's handler
 * passes the entry's value to the page and calls rebuild() again, so the page and not the click
 * decides what stays marked. OK only closes the dialog, since choices have already been handed
 * over.
 */
#include "app/feed/media_settings_dialog.h"

#include <glib.h>

namespace quorlen::app {
namespace {

std::string dialogUpperLang(const std::string& lang) {
  std::string upper = lang;
  // The ASCII functions ignore the locale, so "i" becomes "I" under a Turkish one too; bytes
  // outside ASCII stay as they are.
  for (char& c : upper) c = g_ascii_toupper(c);
  return upper;
}

std::string dialogLowerLang(const std::string& lang) {
  std::string lower = lang;
  for (char& c : lower) c = g_ascii_tolower(c);
  return lower;
}

}  // namespace

MediaSettingsDialog::MediaSettingsDialog(ui::DialogHandle<bool> handle, const VideoModel& video, Page page)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      page_(std::move(page)),
      subtitleEntries_(subtitleEntries(video)),
      audioEntries_(audioEntries(video)),
      title_("Configurações de Áudio & Legendas"),
      subtitleHeading_("Legendas"),
      subtitleList_(Gtk::ORIENTATION_VERTICAL, 2),
      audioHeading_("Faixa de Áudio"),
      audioList_(Gtk::ORIENTATION_VERTICAL, 2),
      ok_("OK") {
  get_style_context()->add_class("dialog");
  set_border_width(24);
  get_accessible()->set_name(title_.get_text());
  title_.get_style_context()->add_class("title-large");
  title_.set_line_wrap(true);
  for (Gtk::Label* heading : {&subtitleHeading_, &audioHeading_}) {
    heading->set_halign(Gtk::ALIGN_START);
    heading->get_style_context()->add_class("dim-label");
  }
  fill(subtitleList_, subtitleRows_, subtitleEntries_, true);
  fill(audioList_, audioRows_, audioEntries_, false);
  ok_.set_halign(Gtk::ALIGN_END);
  ok_.get_accessible()->set_name("OK");
  // The handle is captured by copy because the constructor's parameter is gone by the time of a
  // click.
  ok_.signal_clicked().connect([handle] { handle.close(true); });
  pack_start(title_, Gtk::PACK_SHRINK);
  pack_start(subtitleHeading_, Gtk::PACK_SHRINK);
  pack_start(subtitleList_, Gtk::PACK_SHRINK);
  pack_start(audioHeading_, Gtk::PACK_SHRINK);
  pack_start(audioList_, Gtk::PACK_SHRINK);
  pack_start(ok_, Gtk::PACK_SHRINK);
  // Must follow both fill() calls, as it can only mark rows that exist.
  rebuild();
  show_all();
}

std::vector<MediaSettingsDialog::Entry> MediaSettingsDialog::subtitleEntries(const VideoModel& video) {
  // The entry without a value stands for no subtitles. It comes first and is there for every
  // video, so the list is never empty.
  std::vector<Entry> entries{{"Nenhuma", std::nullopt}};
  if (!video.descriptiveSubtitlesUrl().value_or("").empty()) entries.push_back({"Legenda Descritiva (SDH)", "sdh"});
  for (const VideoTranslation& translation : video.translations()) {
    // A translation "pt-BR" is shown as "PT-BR" but handed to the page as "pt-br".
    entries.push_back({dialogUpperLang(translation.lang()), dialogLowerLang(translation.lang())});
  }
  return entries;
}

std::vector<MediaSettingsDialog::Entry> MediaSettingsDialog::audioEntries(const VideoModel& video) {
  std::vector<Entry> entries{{"Áudio Original", std::nullopt}};
  if (!video.audioDescriptionUrl().value_or("").empty()) entries.push_back({"Audiodescrição (AD)", "ad"});
  for (const VideoTranslation& translation : video.translations()) {
    // A translation without an audio URL offers subtitles only, so this list can be shorter than
    // the other and an index into one does not fit the other.
    if (translation.audioUrl().empty()) continue;
    entries.push_back({dialogUpperLang(translation.lang()) + " (Dublado)", dialogLowerLang(translation.lang())});
  }
  return entries;
}

void MediaSettingsDialog::fill(Gtk::Box& list, std::vector<std::unique_ptr<Gtk::RadioButton>>& rows,
                               const std::vector<Entry>& entries, bool subtitles) {
  // Each call has a group of its own, so choosing an audio track leaves the subtitle choice alone.
  Gtk::RadioButton::Group group;
  for (size_t i = 0; i < entries.size(); ++i) {
    auto row = std::make_unique<Gtk::RadioButton>(group, entries[i].label);
    row->get_accessible()->set_name(entries[i].label);
    row->signal_toggled().connect([this, subtitles, i, button = row.get()] {
      // A click toggles two rows, the one left and the one entered; only the entered one is active
      // and may choose. Toggles made by sync() are skipped, or marking the page's mode would
      // choose it again and call rebuild() without end.
      if (syncing_ || !button->get_active()) return;
      const Mode value = subtitles ? subtitleEntries_[i].value : audioEntries_[i].value;
      auto& choose = subtitles ? page_.chooseSubtitles : page_.chooseAudio;
      if (choose) choose(value);
      // What the page has in force, which a quick track may already be.
      rebuild();
    });
    list.pack_start(*row, Gtk::PACK_SHRINK);
    rows.push_back(std::move(row));
  }
}

void MediaSettingsDialog::rebuild() {
  // A callback that was not given counts as a mode without a value, which marks the first row.
  sync(subtitleRows_, subtitleEntries_, page_.subtitleMode ? page_.subtitleMode() : Mode());
  sync(audioRows_, audioEntries_, page_.audioMode ? page_.audioMode() : Mode());
}

// Rows and entries share their indexes. The comparison is exact, so the page has to report
// languages in the entries' lower case: "pt" marks its row, while "PT" matches none and leaves the
// marked row as it was. If the page still reports no value just after "pt" was clicked, the first
// row is marked again until a later rebuild().
void MediaSettingsDialog::sync(std::vector<std::unique_ptr<Gtk::RadioButton>>& rows, const std::vector<Entry>& entries,
                               const Mode& mode) {
  syncing_ = true;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (entries[i].value == mode) rows[i]->set_active(true);
  }
  syncing_ = false;
}

// The same test as MediaButton::offeredFor(); a change to one belongs in the other too.
bool MediaSettingsDialog::offeredFor(const AppConfig& config, const VideoModel& video) {
  if (config.businessModel() != AppBusinessModel::b2b) return false;
  // Runs at every redraw of the page: no copies.
  const auto given = [](const std::optional<std::string>& url) { return url && !url->empty(); };
  return !video.translations().empty() || given(video.descriptiveSubtitlesUrl()) || given(video.audioDescriptionUrl());
}

}  // namespace quorlen::app
