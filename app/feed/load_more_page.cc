/*
 * Stacks the failure line, the button and the spinner in a centred column and decides which of
 * them show. The constructor sets up what stays fixed and ends in setState(), which alone changes
 * the button's text, the visibility of the three and the loading flag.
 */
#include "app/feed/load_more_page.h"

namespace quorlen::app {

LoadMorePage::LoadMorePage(std::string buttonText)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), column_(Gtk::ORIENTATION_VERTICAL, 16) {
  column_.set_valign(Gtk::ALIGN_CENTER);
  column_.set_halign(Gtk::ALIGN_CENTER);
  column_.set_vexpand(true);
  failure_.set_text(kFailureText);
  failure_.get_style_context()->add_class("error-text");
  failure_.set_line_wrap(true);
  failure_.set_justify(Gtk::JUSTIFY_CENTER);
  // Without this a parent's show_all() would reveal the failure line whatever setState() had
  // decided; the spinner needs the same.
  failure_.set_no_show_all(true);
  button_.get_style_context()->add_class("filled");
  button_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_no_show_all(true);
  column_.pack_start(failure_, Gtk::PACK_SHRINK);
  column_.pack_start(button_, Gtk::PACK_SHRINK);
  column_.pack_start(spinner_, Gtk::PACK_SHRINK);
  pack_start(column_, Gtk::PACK_EXPAND_WIDGET);
  setState(false, false, buttonText);
}

void LoadMorePage::setState(bool loading, bool failed, const std::string& buttonText) {
  loading_ = loading;
  button_.set_label(buttonText);
  button_.get_accessible()->set_name(buttonText);
  button_.set_visible(!loading);
  // Loading wins over failed: setState(true, true, ...) shows the spinner alone, and the failure
  // line needs a call with loading false.
  failure_.set_visible(failed && !loading);
  spinner_.set_visible(loading);
  if (loading) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
}

}  // namespace quorlen::app
