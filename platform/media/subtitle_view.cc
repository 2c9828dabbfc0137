/*
 * Styles a label as the subtitle line and fills it with plain text. The constructor sets the look
 * and starts hidden; afterwards setText() shows or hides the label along with its text.
 */
#include "platform/media/subtitle_view.h"

#include <gtkmm/cssprovider.h>

#include "platform/async/glib_ptr.h"

namespace quorlen::media {

namespace {

// Parsed once and shared by all subtitle labels. Each adds it to its own style context, so it
// styles no other widget.
Glib::RefPtr<Gtk::CssProvider> subtitleStyle() {
  static Glib::RefPtr<Gtk::CssProvider> provider = [] {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(
        "label.quorlen-subtitle { color: white; font-size: 32pt; background-color: rgba(0, 0, 0, 0.6);"
        " padding: 4px 12px; border-radius: 6px; }");
    return css;
  }();
  return provider;
}

}  // namespace

SubtitleView::SubtitleView() {
  get_style_context()->add_class("quorlen-subtitle");
  get_style_context()->add_provider(subtitleStyle(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  set_use_markup(false);
  set_line_wrap(true);
  set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  set_justify(Gtk::JUSTIFY_CENTER);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_END);
  set_margin_start(20);
  set_margin_end(20);
  set_margin_bottom(64);
  // Keeps a parent's show_all() from revealing the empty line.
  set_no_show_all(true);
  hide();
}

void SubtitleView::setText(const std::string& text) {
  text_ = glib::CharsPtr::adopt(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()))).get();
  set_text(text_);
  set_visible(!text_.empty());
}

}  // namespace quorlen::media
