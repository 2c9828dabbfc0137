/*
 * Builds one row of a track's timeline, entirely in the constructor: first the column with the dot
 * and its connector, then the button that holds the picture and the texts. The module is read
 * once, so a later change of its state needs a new row. Two values steer the look: `dot_` picks
 * the mark and colour of the dot, while `locked_` alone picks the veil or play badge, the title's
 * colour and the fading. Parts that a state does not have leave their pointer null.
 */
#include "app/learning/track_module_row.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>

#include "app/core/controls/app_network_image.h"
#include "app/core/controls/web_safe_blur.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {

// The dot's stylesheet rounds it by 16px, half of this size, which makes it a circle; change the
// two together.
constexpr int kModuleDotSize = 32;
constexpr int kModuleThumbWidth = 90;
constexpr int kModuleThumbHeight = 60;

// The pixel size overrides the ICON_SIZE_BUTTON that GTK asks for when the icon is named. The CSS
// colour tints the image because the names passed in are symbolic icons.
Gtk::Image* moduleIcon(const char* name, int size, ui::Color color) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(size);
  ui::addWidgetCss(*image, "* { color: " + color.css() + "; }");
  return image;
}

}  // namespace

// Completion is tested before the lock, so a module that is both gets `Dot::Done` with `locked_`
// true: a green tick beside a veiled, faded card.
TrackModuleRow::TrackModuleRow(const TrackVideoModel& module, std::size_t index, bool last, std::string thumbnailUrl)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12),
      dot_(module.isCompleted() ? Dot::Done
           : module.isLocked()  ? Dot::Locked
                                : Dot::Playable),
      locked_(module.isLocked()),
      index_(index),
      dotColumn_(Gtk::ORIENTATION_VERTICAL) {
  const VideoModel& video = module.video();
  // Index 0 gives "1", shown in a playable dot and again as "Seq #1".
  const std::string place = std::to_string(index + 1);

  // The dot and the line down to the next module.
  auto* dot = Gtk::make_managed<Gtk::Box>();
  dot->set_size_request(kModuleDotSize, kModuleDotSize);
  dot->set_halign(Gtk::ALIGN_CENTER);
  const ui::Color dotColor = dot_ == Dot::Done     ? ui::colors::green
                             : dot_ == Dot::Locked ? ui::colors::grey
                                                   : ui::colors::blue;
  std::string dotCss = "* { border-radius: 16px; background-color: " + dotColor.css() + ";";
  if (dot_ == Dot::Playable) dotCss += " box-shadow: 0 0 10px " + ui::colors::blue.withOpacity(0.6).css() + ";";
  ui::addWidgetCss(*dot, dotCss + " }");
  Gtk::Widget* mark = nullptr;
  if (dot_ == Dot::Done) {
    mark = moduleIcon("object-select-symbolic", 16, ui::colors::white);
  } else if (dot_ == Dot::Locked) {
    mark = moduleIcon("changes-prevent-symbolic", 16, ui::colors::white);
  } else {
    dotNumber_ = Gtk::make_managed<Gtk::Label>(place);
    ui::addWidgetCss(*dotNumber_, "* { color: #FFFFFF; font-weight: bold; }");
    mark = dotNumber_;
  }
  // Centred by the dot's box alone: a child's hexpand would make the dot
  // column share the row's width with the card, and each row's columns would
  // then follow the length of its title.
  mark->set_halign(Gtk::ALIGN_CENTER);
  mark->set_valign(Gtk::ALIGN_CENTER);
  dot->pack_start(*mark, Gtk::PACK_EXPAND_WIDGET);
  dotColumn_.pack_start(*dot, Gtk::PACK_SHRINK);
  if (!last) {
    auto* line = Gtk::make_managed<Gtk::Box>();
    // The 24 pixels are a minimum. The line expands to the height left in the row, which includes
    // the card's bottom margin, so it also runs past the gap under the card.
    line->set_size_request(2, 24);
    line->set_halign(Gtk::ALIGN_CENTER);
    line->set_vexpand(true);
    // The colour tells about this module, not the next one: green once it is completed, faint grey
    // otherwise.
    const ui::Color lineColor = module.isCompleted() ? ui::colors::green : ui::colors::grey.withOpacity(0.4);
    ui::addWidgetCss(*line, "* { background-color: " + lineColor.css() + "; }");
    dotColumn_.pack_start(*line, Gtk::PACK_EXPAND_WIDGET);
    connector_ = line;
  }
  pack_start(dotColumn_, Gtk::PACK_SHRINK);

  // The card.
  auto* glass = Gtk::make_managed<WebSafeBlur>(15, 16);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  content->set_margin_start(10);
  content->set_margin_end(10);
  content->set_margin_top(10);
  content->set_margin_bottom(10);

  auto* picture = Gtk::make_managed<Gtk::Overlay>();
  // Without this a title block taller than the thumbnail would stretch the overlay, and the veil,
  // which fills it, would reach below the picture.
  picture->set_valign(Gtk::ALIGN_START);
  thumbnail_ = Gtk::make_managed<AppNetworkImage>(std::move(thumbnailUrl), kModuleThumbWidth, kModuleThumbHeight,
                                                  "camera-video-symbolic", 8);
  picture->add(*thumbnail_);
  if (locked_) {
    auto* veil = Gtk::make_managed<Gtk::Box>();
    ui::addWidgetCss(*veil, "* { background-color: rgba(0, 0, 0, 0.55); border-radius: 8px; }");
    auto* lock = moduleIcon("changes-prevent-symbolic", 20, ui::colors::white);
    lock->set_halign(Gtk::ALIGN_CENTER);
    lock->set_valign(Gtk::ALIGN_CENTER);
    veil->pack_start(*lock, Gtk::PACK_EXPAND_WIDGET);
    picture->add_overlay(*veil);
    lockCover_ = veil;
  } else {
    auto* play = Gtk::make_managed<Gtk::Box>();
    // Half of 28 is the 14px radius set below, so the badge is round.
    play->set_size_request(28, 28);
    play->set_halign(Gtk::ALIGN_CENTER);
    play->set_valign(Gtk::ALIGN_CENTER);
    ui::addWidgetCss(*play, "* { border-radius: 14px; background-color: rgba(255, 255, 255, 0.85); }");
    auto* icon = moduleIcon("media-playback-start-symbolic", 16, ui::colors::blue);
    play->pack_start(*icon, Gtk::PACK_EXPAND_WIDGET);
    picture->add_overlay(*play);
    playBadge_ = play;
  }
  content->pack_start(*picture, Gtk::PACK_SHRINK);

  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  text->set_valign(Gtk::ALIGN_CENTER);
  ui::PlainText::set(title_, video.title());
  title_.set_xalign(0);
  title_.set_line_wrap(true);
  title_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // GTK applies the line limit only to a label that both wraps and ellipsizes, so the calls around
  // this one belong together.
  title_.set_lines(2);
  ui::ShortenedText::ellipsize(title_);
  ui::addWidgetCss(title_, locked_ ? "* { font-weight: bold; color: " + ui::inkCss(ui::colors::grey) + "; }"
                                   : "* { font-weight: bold; }");
  text->pack_start(title_, Gtk::PACK_SHRINK);
  auto* details = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // Without a quiz no tag is made, `quizTag_` stays null and the sequence label moves to the
  // front.
  if (video.hasQuiz()) {
    quizTag_ = Gtk::make_managed<Gtk::Label>("Com Quiz");
    ui::addWidgetCss(*quizTag_, "* { color: " + ui::inkCss(ui::colors::amber) +
                                    "; background-color: " + ui::colors::amber.withOpacity(0.15).css() +
                                    "; border-radius: 6px; padding: 1px 6px; font-size: small; font-weight: bold; }");
    details->pack_start(*quizTag_, Gtk::PACK_SHRINK);
  }
  sequence_.set_text("Seq #" + place);
  ui::addWidgetCss(sequence_, "* { opacity: 0.6; font-size: small; }");
  details->pack_start(sequence_, Gtk::PACK_SHRINK);
  text->pack_start(*details, Gtk::PACK_SHRINK);
  content->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);

  glass->add(*content);
  card_.set_relief(Gtk::RELIEF_NONE);
  card_.add(*glass);
  // Gives assistive tools the title alone as the button's name, without the quiz tag or the
  // sequence.
  card_.get_accessible()->set_name(video.title());
  // Only the look changes: the button stays sensitive and still emits clicks, so the handler has
  // to ask locked().
  if (locked_) card_.set_opacity(0.4);
  card_.set_margin_bottom(16);
  pack_start(card_, Gtk::PACK_EXPAND_WIDGET);
  // GTK 3 widgets start hidden, and this reaches only those already packed, so it comes last.
  show_all();
}

TrackModuleRow::~TrackModuleRow() = default;

}  // namespace quorlen::app
