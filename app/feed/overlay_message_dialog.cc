/*
 * Builds the dialog's content: a title, a wrapped text and an end-aligned row with one button per
 * choice, in the order given. Each button closes the dialog through its own copy of the handle,
 * passing that choice's result.
 */
#include "app/feed/overlay_message_dialog.h"

#include <gtkmm/button.h>

#include "platform/ui/theme/widget_css.h"

namespace quorlen::app {

OverlayMessageDialog::OverlayMessageDialog(ui::DialogHandle<bool> handle, const std::string& title,
                                           const std::string& text, std::initializer_list<Choice> choices)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), title_(title), text_(text), buttons_(Gtk::ORIENTATION_HORIZONTAL, 8) {
  get_style_context()->add_class("dialog");
  set_border_width(24);
  title_.get_style_context()->add_class("title-large");
  title_.set_halign(Gtk::ALIGN_START);
  text_.set_line_wrap(true);
  text_.set_max_width_chars(40);
  text_.set_xalign(0);
  buttons_.set_halign(Gtk::ALIGN_END);
  for (const Choice& choice : choices) {
    auto* button = Gtk::make_managed<Gtk::Button>(choice.label);
    button->get_accessible()->set_name(choice.label);
    if (choice.destructive) ui::addWidgetCss(*button, "* { color: " + ui::inkCss(std::string("#F44336")) + "; }");
    // Copied out of the loop because the click handler outlives this constructor, while the
    // elements of `choices` do not; a captured reference to `choice` would dangle.
    const bool result = choice.result;
    button->signal_clicked().connect([handle, result] { handle.close(result); });
    buttons_.pack_start(*button, Gtk::PACK_SHRINK);
  }
  pack_start(title_, Gtk::PACK_SHRINK);
  pack_start(text_, Gtk::PACK_SHRINK);
  pack_start(buttons_, Gtk::PACK_SHRINK);
  get_accessible()->set_name(title);
  show_all();
}

}  // namespace quorlen::app
