/*
 * Draws one chat message as a rounded bubble, right-aligned in the accent colour for the user and
 * left-aligned in a faint grey for the other side. Answers with sources also get a row of chips
 * that hand their source to the given callback when clicked. Everything is built once in the
 * constructor; afterwards only the width is worked out anew, from the window's current size each
 * time GTK asks.
 */
#include "app/learning/ai_chat_bubble.h"

#include <algorithm>
#include <cstdio>

#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {

AiChatBubble::AiChatBubble(const AiMessageModel& message, ui::Color accent, WidthRule widthRule, OpenSource openSource,
                           const std::string& sourcesHeading)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), widthRule_(std::move(widthRule)) {
  const bool mine = message.isUser();
  // With start or end alignment GTK gives the bubble no more than its natural width, which is what
  // lets the cap in `get_preferred_width_vfunc` take effect; a filling bubble would stretch across
  // the row.
  set_halign(mine ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  set_margin_top(4);
  set_margin_bottom(4);
  // CSS order is top-left, top-right, bottom-right, bottom-left, so the tight 4px corner is at the
  // bottom on the speaker's own side.
  const std::string corners = mine ? "16px 16px 4px 16px" : "16px 16px 16px 4px";
  const std::string look = mine ? "background-color: " + accent.css() + "; color: white;"
                                : "background-color: rgba(255,255,255,0.06); border: 1px solid rgba(255,255,255,0.15);";
  ui::addWidgetCss(*this, "box { padding: 10px 14px; border-radius: " + corners + "; " + look + " }");

  ui::PlainText::set(text_, message.text());
  text_.set_line_wrap(true);
  // Breaks inside a word when it must, so a long link cannot force the bubble wide.
  text_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  text_.set_xalign(0);
  text_.set_selectable(true);
  pack_start(text_, Gtk::PACK_SHRINK);

  // Without a callback the chips would have nothing to call, so the bubble ends with its text and
  // `chips_` stays empty.
  if (mine || !openSource || message.sources().empty()) return;
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  auto* heading = Gtk::make_managed<Gtk::Label>(sourcesHeading);
  heading->set_xalign(0);
  ui::addWidgetCss(*heading, "label { font-size: small; font-weight: bold; opacity: 0.8; }");
  pack_start(*heading, Gtk::PACK_SHRINK);
  auto* chips = Gtk::make_managed<Gtk::FlowBox>();
  chips->set_selection_mode(Gtk::SELECTION_NONE);
  chips->set_column_spacing(6);
  chips->set_row_spacing(6);
  chips->set_homogeneous(false);
  for (const AiSource& source : message.sources()) {
    auto* chip = Gtk::make_managed<Gtk::Button>();
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("media-playback-start-symbolic", Gtk::ICON_SIZE_BUTTON);
    row->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* label = Gtk::make_managed<Gtk::Label>();
    const std::string name = chipLabel(source);
    ui::PlainText::set(*label, name);
    ui::ShortenedText::ellipsize(*label);
    row->pack_start(*label, Gtk::PACK_SHRINK);
    chip->add(*row);
    // The visible label may be cut short; the accessible name keeps the full title and time.
    chip->get_accessible()->set_name(name);
    // Callback and source are captured by copy, because a click comes long after the constructor's
    // arguments may be gone.
    chip->signal_clicked().connect([openSource, source] { openSource(source); });
    chips->add(*chip);
    chips_.push_back(chip);
  }
  pack_start(*chips, Gtk::PACK_SHRINK);
}

// Minutes are not folded into hours: 125 seconds gives " (02:05)" and 3725 gives " (62:05)".
std::string AiChatBubble::chipLabel(const AiSource& source) {
  const long long seconds = source.timestampInVideo();
  char time[48];
  std::snprintf(time, sizeof time, " (%02lld:%02lld)", seconds / 60, seconds % 60);
  return source.videoTitle() + time;
}

void AiChatBubble::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  const auto* window = dynamic_cast<const Gtk::Window*>(get_toplevel());
  // Outside a window there is no width to measure against, so the box's own sizes stand.
  if (!window) return;
  const int width = window->get_allocated_width();
  const int limit = static_cast<int>(width * widthRule_(width));
  // With a 400 pixel window and a rule giving 0.75 the limit is 300: a natural width of 500
  // becomes 300, one of 120 stays. The outer max keeps natural from falling below minimum, as GTK
  // requires.
  natural = std::max(minimum, std::min(natural, limit));
}

}  // namespace quorlen::app
