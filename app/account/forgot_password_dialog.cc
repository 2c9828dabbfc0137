/*
 * Asks for an e-mail address and hands it to a callback for sending password recovery
 * instructions. The send button and Enter in the field both lead to send, which trims the text,
 * locks the dialog into its busy state and calls onSend_. Sending itself and closing the dialog
 * afterwards are left to that callback, while Cancel dismisses through the handle.
 */
#include "app/account/forgot_password_dialog.h"

#include <atkmm/object.h>
#include <gtkmm/image.h>

#include "platform/text/text_trim.h"
#include "platform/ui/widgets/widget_disposal.h"

namespace quorlen::app {

// The handle and the callback are kept for later clicks; the e-mail only prefills the field, where
// the user can still change it.
ForgotPasswordDialog::ForgotPasswordDialog(ui::DialogHandle<bool> handle, std::string email,
                                           std::function<void(std::string)> onSend)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), handle_(std::move(handle)), onSend_(std::move(onSend)) {
  set_border_width(20);
  set_size_request(360, -1);
  title_.set_text("Recuperar Senha");
  title_.set_xalign(0);
  text_.set_text(
      "Informe o e-mail da sua conta corporativa. Se estiver cadastrado, você receberá um link seguro para redefinir "
      "sua senha.");
  text_.set_line_wrap(true);
  text_.set_max_width_chars(40);
  text_.set_xalign(0);
  // A caption rather than a placeholder: the field is usually prefilled.
  caption_.set_text("E-mail cadastrado");
  caption_.set_xalign(0);
  caption_.set_mnemonic_widget(email_);
  caption_.get_style_context()->add_class("body-small");
  email_.get_accessible()->set_name("E-mail cadastrado");
  email_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  email_.set_text(email);
  cancel_.set_label("Cancelar");
  send_.set_label("Enviar Instruções");
  // Kept while the spinner replaces the label.
  send_.get_accessible()->set_name("Enviar Instruções");
  cancel_.signal_clicked().connect([this] {
    // No dismissal once a send has begun.
    if (!sending_) handle_.dismiss();
  });
  send_.signal_clicked().connect([this] { send(); });
  email_.signal_activate().connect([this] { send(); });
  buttons_.set_halign(Gtk::ALIGN_END);
  buttons_.pack_start(cancel_, Gtk::PACK_SHRINK);
  buttons_.pack_start(send_, Gtk::PACK_SHRINK);
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  heading->pack_start(*Gtk::make_managed<Gtk::Image>("system-lock-screen-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR),
                      Gtk::PACK_SHRINK);
  heading->pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  title_.get_style_context()->add_class("title-large");
  pack_start(*heading, Gtk::PACK_SHRINK);
  pack_start(text_, Gtk::PACK_SHRINK);
  auto* field = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  field->pack_start(caption_, Gtk::PACK_SHRINK);
  field->pack_start(email_, Gtk::PACK_SHRINK);
  pack_start(*field, Gtk::PACK_SHRINK);
  pack_start(buttons_, Gtk::PACK_SHRINK);
}

void ForgotPasswordDialog::send() {
  // Enter in the field still arrives here while the button is insensitive, so the flag is what
  // stops a second send.
  if (sending_) return;
  std::string email = text::trimBlanks(email_.get_text().raw());
  // Blank input changes nothing, and the dialog stays ready for typing.
  if (email.empty()) return;
  sending_ = true;
  cancel_.set_sensitive(false);
  send_.set_sensitive(false);
  // A button holds a single child, so the label has to go before the spinner can be added.
  ui::WidgetDisposal::takeOutChild(send_);
  send_.add(spinner_);
  spinner_.start();
  spinner_.show();
  // The caller may close the dialog (and destroy this) from inside.
  auto onSend = onSend_;
  // Runs a local copy, because closing the dialog destroys onSend_ along with it. For the same
  // reason no member may be used after this call.
  onSend(std::move(email));
}

}  // namespace quorlen::app
