/*
 * Builds one row of the offline library from a raw metadata entry. The constructor decodes the
 * entry through videoOf and takes the title, the quiz flag and the id from the result, while the
 * size is read from the entry itself through fileSizeOf and formatSize. The static helpers answer
 * missing or mistyped members with empty or zero values instead of throwing. The buttons only pass
 * the video or its id to the callbacks, so the row itself changes no stored data.
 */
#include "app/feed/offline_video_card.h"

#include <cmath>
#include <exception>

#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>

#include "app/core/l10n/app_localizations.h"
#include "platform/log/log.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {

// A provider added to a widget's own style context does not reach its children, so the "*"
// selector styles this widget alone and each child needs its own call.
void cardStyle(Gtk::Widget& widget, const char* css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The button shows only an icon, so the name is set both as the tooltip and as the accessible name
// that screen readers announce.
void cardIconButton(Gtk::Button& button, const char* icon, const std::string& name) {
  button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_valign(Gtk::ALIGN_CENTER);
  button.set_tooltip_text(name);
  button.get_accessible()->set_name(name);
}

}  // namespace

OfflineVideoCard::OfflineVideoCard(const nlohmann::ordered_json& entry, const AppLocalizations& texts,
                                   std::function<void(const VideoModel&)> onPlay,
                                   std::function<void(const std::string& videoId)> onDelete)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12),
      video_(videoOf(entry)),
      panel_(Gtk::ORIENTATION_VERTICAL),
      details_(Gtk::ORIENTATION_VERTICAL, 4),
      sizeRow_(Gtk::ORIENTATION_HORIZONTAL, 4),
      actions_(Gtk::ORIENTATION_HORIZONTAL, 0) {
  set_margin_start(12);
  set_margin_end(12);
  set_margin_top(6);
  set_margin_bottom(6);

  panel_.set_size_request(96, 64);
  panel_.set_valign(Gtk::ALIGN_CENTER);
  cardStyle(panel_, "* { background-color: #1E293B; border-radius: 8px; }");
  auto* playIcon = Gtk::make_managed<Gtk::Image>();
  playIcon->set_from_icon_name("media-playback-start-symbolic", Gtk::ICON_SIZE_DND);
  playIcon->set_vexpand(true);
  cardStyle(*playIcon, "* { color: rgba(255, 255, 255, 0.8); }");
  panel_.pack_start(*playIcon, Gtk::PACK_EXPAND_WIDGET);
  pack_start(panel_, Gtk::PACK_SHRINK);

  ui::PlainText::set(title_, video_.title());
  // GTK applies the line limit only to a label that both wraps and is ellipsized, so these calls
  // belong together.
  title_.set_lines(2);
  title_.set_line_wrap(true);
  title_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  ui::ShortenedText::ellipsize(title_);
  title_.set_xalign(0);
  cardStyle(title_, "* { font-weight: bold; }");
  details_.pack_start(title_, Gtk::PACK_SHRINK);

  auto* storage = Gtk::make_managed<Gtk::Image>();
  storage->set_from_icon_name("drive-harddisk-symbolic", Gtk::ICON_SIZE_MENU);
  sizeRow_.pack_start(*storage, Gtk::PACK_SHRINK);
  size_.set_text(formatSize(fileSizeOf(entry)));
  sizeRow_.pack_start(size_, Gtk::PACK_SHRINK);
  quiz_.set_text("QUIZ");
  quiz_.set_margin_start(8);
  cardStyle(quiz_, "* { color: #F59E0B; font-weight: bold; font-size: smaller; }");
  sizeRow_.pack_start(quiz_, Gtk::PACK_SHRINK);
  // Without this, a show_all() on a parent would reveal the tag for videos that have no quiz.
  quiz_.set_no_show_all(true);
  quiz_.set_visible(video_.hasQuiz());
  details_.pack_start(sizeRow_, Gtk::PACK_SHRINK);
  details_.set_valign(Gtk::ALIGN_CENTER);
  pack_start(details_, Gtk::PACK_EXPAND_WIDGET);

  cardIconButton(play_, "media-playback-start-symbolic", texts.offlinePlay());
  cardIconButton(delete_, "user-trash-symbolic", texts.offlineDelete());
  cardStyle(delete_, ("* { color: " + ui::inkCss(std::string("#EF4444")) + "; }").c_str());
  play_.signal_clicked().connect([this, onPlay = std::move(onPlay)] { onPlay(video_); });
  delete_.signal_clicked().connect([this, onDelete = std::move(onDelete)] { onDelete(video_.id()); });
  actions_.pack_start(play_, Gtk::PACK_SHRINK);
  actions_.pack_start(delete_, Gtk::PACK_SHRINK);
  pack_start(actions_, Gtk::PACK_SHRINK);
}

VideoModel OfflineVideoCard::videoOf(const nlohmann::ordered_json& entry) {
  std::string id;
  if (auto it = entry.find("id"); it != entry.end() && it->is_string()) id = it->get<std::string>();
  VideoModel video{VideoModel::Fields{}};
  if (auto it = entry.find("details"); it != entry.end() && it->is_object()) {
    try {
      video = VideoModel::fromJson(nlohmann::json(*it));
    } catch (const std::exception& e) {
      log::warning("Offline video details unreadable for " + id + ": " + e.what());
    }
  }
  // The entry's own id is put over whatever the details hold, because the delete button hands on
  // the id of this video.
  VideoModel::Changes changes;
  changes.id = id;
  return video.copyWith(changes);
}

std::uint64_t OfflineVideoCard::fileSizeOf(const nlohmann::ordered_json& entry) {
  auto it = entry.find("fileSize");
  if (it == entry.end()) return 0;
  // The JSON parser stores non-negative integers as unsigned, while a value set in code from a
  // signed integer stays signed; both are accepted. Negative numbers, fractions and strings end at
  // 0.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() > 0)
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return 0;
}

std::string OfflineVideoCard::formatSize(std::uint64_t bytes) {
  // Tenths of a mebibyte, rounded half away from zero like a fixed-point print.
  const auto tenths = static_cast<std::uint64_t>(std::llround(static_cast<double>(bytes) / 1048576.0 * 10.0));
  // The digits are printed as integers: 1572864 bytes give 15 tenths and "1.5 MB"; 1000000 bytes
  // are 9.54 tenths, rounded to 10, and give "1.0 MB".
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

}  // namespace quorlen::app
