/*
 * Draws one subtitle cue over the video and switches between two text styles. The caller may pass
 * the current cue at frame rate: the style and the text are each touched only when they differ
 * from the last ones shown. The outlined style is painted by a draw handler that runs before the
 * label's own.
 */
#include "app/feed/subtitle_line.h"

#include <gtkmm/cssprovider.h>
#include <pango/pangocairo.h>

#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

// The stroke is centred on the letter's edge, so half of it, 1.75, shows outside; the white text
// covers the inner half.
constexpr double kOutlineWidth = 3.5;

Glib::RefPtr<Gtk::CssProvider> subtitleCss(const char* css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  return provider;
}

}  // namespace

SubtitleLine::SubtitleLine()
    : descriptiveCss_(subtitleCss("* { color: white; font-weight: bold; font-size: 17pt; }")),
      plainCss_(
          subtitleCss("* { color: white; font-weight: bold; font-size: 16pt; text-shadow: 1px 1px 3px black; }")) {
  static const char* kPanel = "* { background-color: rgba(0,0,0,0.6); border-radius: 8px; }";
  get_style_context()->add_provider(subtitleCss(kPanel), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  get_style_context()->add_class("subtitle-line");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_END);
  set_margin_start(20);
  set_margin_end(20);
  set_margin_bottom(80);
  label_.set_line_wrap(true);
  label_.set_justify(Gtk::JUSTIFY_CENTER);
  label_.set_margin_start(12);
  label_.set_margin_end(12);
  label_.set_margin_top(6);
  label_.set_margin_bottom(6);
  // Outline first, then the label paints the white text over it.
  label_.signal_draw().connect(sigc::mem_fun(*this, &SubtitleLine::drawOutline), false);
  add(label_);
  label_.show();
  // Keeps a parent's show_all() from revealing an empty panel. It also stops show_all() from
  // reaching the label, which is why the label is shown by itself above.
  set_no_show_all(true);
  get_accessible()->set_name("Legenda");
  hide();
}

void SubtitleLine::show(const std::string& text, bool descriptive) {
  if (text.empty()) {
    hide();
    return;
  }
  // descriptive_ starts as false, so without styled_ a first plain cue would seem already styled
  // and get no provider.
  if (!styled_ || descriptive != descriptive_) {
    auto style = label_.get_style_context();
    style->remove_provider(descriptive ? plainCss_ : descriptiveCss_);
    style->add_provider(descriptive ? descriptiveCss_ : plainCss_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    descriptive_ = descriptive;
    styled_ = true;
    label_.queue_draw();
  }
  // At frame rate most positions keep the cue: no relayout then.
  if (text != text_) {
    text_ = text;
    ui::PlainText::set(label_, text);
  }
  Gtk::EventBox::show();
}

bool SubtitleLine::drawOutline(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!descriptive_) return false;
  int x = 0;
  int y = 0;
  label_.get_layout_offsets(x, y);
  const Gtk::Allocation allocation = label_.get_allocation();
  cr->save();
  // The offsets include the label's place in its window, while the context starts at the label's
  // corner. With an offset of 112 and an allocation at 100, the path starts at 12.
  cr->move_to(x - allocation.get_x(), y - allocation.get_y());
  pango_cairo_layout_path(cr->cobj(), label_.get_layout()->gobj());
  cr->set_source_rgb(0, 0, 0);
  cr->set_line_width(kOutlineWidth);
  cr->set_line_join(Cairo::LINE_JOIN_ROUND);
  cr->stroke();
  cr->restore();
  // False lets the label's own drawing follow.
  return false;
}

}  // namespace quorlen::app
