/*
 * Builds the congratulation dialog as one vertical column of icon, title, text, line and button,
 * with fixed wording. It takes no data about the certificate; its one outcome is the button
 * closing the handle with true.
 */
#include "app/feed/achievement_dialog.h"

#include <initializer_list>

namespace quorlen::app {

AchievementDialog::AchievementDialog(ui::DialogHandle<bool> handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      title_("PARABÉNS!"),
      text_("Você acaba de conquistar um novo Certificado!"),
      line_("Trilha Concluída com Sucesso"),
      button_("UAU! VER MEU PERFIL") {
  get_style_context()->add_class("dialog");
  set_border_width(24);
  icon_.set_from_icon_name("starred-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon_.set_pixel_size(96);
  icon_.get_accessible()->set_name("Certificado");
  title_.get_style_context()->add_class("title-large");
  text_.set_line_wrap(true);
  line_.get_style_context()->add_class("dim-label");
  for (Gtk::Widget* child : std::initializer_list<Gtk::Widget*>{&icon_, &title_, &text_, &line_, &button_}) {
    pack_start(*child, Gtk::PACK_SHRINK);
  }
  button_.get_accessible()->set_name(button_.get_label());
  // The handle is captured by copy, because the constructor's parameter no longer exists when the
  // click comes.
  button_.signal_clicked().connect([handle] { handle.close(true); });
  show_all();
}

}  // namespace quorlen::app
