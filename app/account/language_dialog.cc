/*
 * Lists the languages from options() as flat buttons and closes handle_ with the code of the one
 * clicked. The dialog changes no setting itself; the code is all it gives back.
 */
#include "app/account/language_dialog.h"

#include <gtkmm/image.h>

namespace quorlen::app {

const std::vector<LanguageDialog::Option>& LanguageDialog::options() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<Option> all = {
      {"pt", "Português"}, {"en", "English"}, {"es", "Español"}, {"fr", "Français"}};
  return all;
}

LanguageDialog::LanguageDialog(ui::DialogHandle<std::string> handle, std::string title, std::string currentCode)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), handle_(std::move(handle)), currentCode_(std::move(currentCode)) {
  set_border_width(20);
  set_size_request(300, -1);
  title_.set_text(title);
  title_.set_xalign(0);
  title_.get_style_context()->add_class("title-large");
  title_.set_margin_bottom(8);
  pack_start(title_, Gtk::PACK_SHRINK);
  for (const Option& option : options()) {
    // A code outside the list marks no row; the dialog then opens without a tick.
    const bool current = option.code == currentCode_;
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* name = Gtk::make_managed<Gtk::Label>(option.name);
    name->set_xalign(0);
    row->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
    if (current) {
      row->pack_end(*Gtk::make_managed<Gtk::Image>("object-select-symbolic", Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
      name->get_style_context()->add_class("primary-text");
    }
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_relief(Gtk::RELIEF_NONE);
    button->add(*row);
    if (current) button->get_style_context()->add_class("selected");
    std::string code = option.code;
    // The current language can be clicked as well and closes with its own code.
    button->signal_clicked().connect([this, code] { handle_.close(code); });
    buttons_.push_back(button);
    pack_start(*button, Gtk::PACK_SHRINK);
  }
}

}  // namespace quorlen::app
