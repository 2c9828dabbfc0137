/*
 * Builds a modal dialog that takes a new password twice, checks it while it is typed and sends it
 * through AuthService. Each edit runs update(), which derives the check rows and the state of the
 * buttons from the two entries and busy_. Saving runs submit() in tasks_: it checks the trimmed
 * texts again, sets busy_ for the length of the request and then either shows an error or calls
 * finish(true). Cancel and close go through finish(false), and finish() does nothing while busy_
 * is set, so busy_ has to be cleared before a successful save can close the dialog.
 */
#include "app/console/admin_change_password_dialog.h"

#include <glib.h>

#include <memory>

#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "app/console/console_language.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

// Counts UTF-8 characters, not bytes: "ção" is 3 characters in 5 bytes. The explicit size means
// that the view need not end in a null byte.
size_t passwordCharacters(std::string_view text) {
  return static_cast<size_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
}

// Pango takes 16-bit channels: multiplying by 257 stretches 0–255 over the whole range, as 255 *
// 257 = 65535.
void errorColour(Gtk::Label& label, ui::Color color) {
  Pango::AttrList attributes;
  auto fg = Pango::Attribute::create_attr_foreground(color.red() * 257, color.green() * 257, color.blue() * 257);
  attributes.insert(fg);
  label.set_attributes(attributes);
}

// A requirement's mark or text: muted until met, then in the text's own
// ink (the mark's green, set by its class).
void showMet(Gtk::Label& label, bool met, bool bold) {
  // The two classes exclude each other, so the opposite one is removed each time. The attribute
  // list is replaced as a whole, which also drops the weight of a requirement that is no longer
  // met.
  auto style = label.get_style_context();
  if (met) {
    style->remove_class("muted");
    style->add_class("met");
  } else {
    style->remove_class("met");
    style->add_class("muted");
  }
  Pango::AttrList attributes;
  if (bold) {
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_MEDIUM);
    attributes.insert(weight);
  }
  label.set_attributes(attributes);
}

}  // namespace

bool AdminChangePasswordDialog::hasMinLength(std::string_view password) { return passwordCharacters(password) >= 8; }

// Going byte by byte is enough: digits and the listed symbols are ASCII, and no byte of a
// multi-byte UTF-8 character can equal one of them. Symbols outside the list, such as "-" or "_",
// do not count.
bool AdminChangePasswordDialog::hasNumberOrSpecial(std::string_view password) {
  static constexpr std::string_view kSpecials = "!#$%^&*().?:{}|<>,@\"";
  for (char c : password) {
    if ((c >= '0' && c <= '9') || kSpecials.find(c) != std::string_view::npos) return true;
  }
  return false;
}

bool AdminChangePasswordDialog::passwordsMatch(std::string_view password, std::string_view confirmation) {
  // Two empty fields are equal but do not count as a match, so a fresh dialog shows this row as
  // unmet.
  return !password.empty() && password == confirmation;
}

AdminChangePasswordDialog::AdminChangePasswordDialog() : ui::DialogBox(Gtk::ORIENTATION_VERTICAL, 12, 420) {
  set_name("admin-change-password-dialog");
  get_style_context()->add_class("dialog");
  set_border_width(20);

  auto head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  head->pack_start(*Gtk::make_managed<Gtk::Image>("changes-prevent-symbolic", Gtk::ICON_SIZE_DND), Gtk::PACK_SHRINK);
  auto heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  title_.set_xalign(0);
  // Both wrap, so the dialog fits a narrow window.
  title_.set_line_wrap(true);
  subtitle_.set_xalign(0);
  subtitle_.set_line_wrap(true);
  heading->pack_start(title_, Gtk::PACK_SHRINK);
  heading->pack_start(subtitle_, Gtk::PACK_SHRINK);
  head->pack_start(*heading, Gtk::PACK_EXPAND_WIDGET);
  close_.set_image_from_icon_name("window-close-symbolic");
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.signal_clicked().connect([this] { finish(false); });
  head->pack_end(close_, Gtk::PACK_SHRINK);
  pack_start(*head, Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  errorBox_.pack_start(*Gtk::make_managed<Gtk::Image>("dialog-error-symbolic", Gtk::ICON_SIZE_BUTTON),
                       Gtk::PACK_SHRINK);
  error_.set_xalign(0);
  error_.set_line_wrap(true);
  errorColour(error_, ui::colors::red);
  errorBox_.pack_start(error_, Gtk::PACK_EXPAND_WIDGET);
  // Keeps show_all_children() below from revealing the empty error row. That call then skips the
  // row's children too, so icon and label are shown one by one here, and submit() only has to show
  // the box.
  errorBox_.set_no_show_all(true);
  error_.show();
  errorBox_.get_children()[0]->show();
  pack_start(errorBox_, Gtk::PACK_SHRINK);

  // Sets up one masked entry with its label. The lambda runs only in this constructor, but the
  // handlers it connects keep a reference to `entry`, so it must be given members and not locals.
  auto field = [this](Gtk::Label& label, Gtk::Entry& entry, const char* icon) {
    label.set_xalign(0);
    label.set_mnemonic_widget(entry);
    pack_start(label, Gtk::PACK_SHRINK);
    entry.set_visibility(false);
    entry.set_placeholder_text("••••••••••••");
    entry.set_icon_from_icon_name(icon, Gtk::ENTRY_ICON_PRIMARY);
    entry.set_icon_from_icon_name("view-conceal-symbolic", Gtk::ENTRY_ICON_SECONDARY);
    entry.signal_icon_release().connect([&entry](Gtk::EntryIconPosition position, const GdkEventButton*) {
      // The icon on the left is decoration; only the one on the right switches between masked and
      // plain text.
      if (position != Gtk::ENTRY_ICON_SECONDARY) return;
      entry.set_visibility(!entry.get_visibility());
      entry.set_icon_from_icon_name(entry.get_visibility() ? "view-reveal-symbolic" : "view-conceal-symbolic",
                                    Gtk::ENTRY_ICON_SECONDARY);
    });
    entry.signal_changed().connect([this] { update(); });
    // Enter acts as a click on the save button and follows its state: with unmet checks or during
    // a save it does nothing.
    entry.signal_activate().connect([this] {
      if (save_.get_sensitive()) save_.clicked();
    });
    pack_start(entry, Gtk::PACK_SHRINK);
  };
  field(passwordLabel_, password_, "dialog-password-symbolic");
  field(confirmationLabel_, confirmation_, "changes-prevent-symbolic");

  auto checks = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  checks->get_style_context()->add_class("card");
  // The row index is shared by marks_, requirements_ and met_: 0 is the length, 1 a digit or
  // symbol, 2 the match.
  for (int row = 0; row < 3; ++row) {
    auto line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    ui::addWidgetCss(marks_[row], "label.met { color: " + ui::inkCss(ui::colors::green) + "; }");
    line->pack_start(marks_[row], Gtk::PACK_SHRINK);
    requirements_[row].set_xalign(0);
    line->pack_start(requirements_[row], Gtk::PACK_EXPAND_WIDGET);
    checks->pack_start(*line, Gtk::PACK_SHRINK);
  }
  // Rows 1 and 2 have fixed texts; row 0 gets its text in applyTexts().
  requirements_[1].set_text("Inclui números ou símbolos especiais");
  requirements_[2].set_text("As senhas coincidem exatamente");
  pack_start(*checks, Gtk::PACK_SHRINK);

  auto actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  cancel_.set_label("Cancelar");
  cancel_.get_accessible()->set_name("Cancelar");
  cancel_.signal_clicked().connect([this] { finish(false); });
  actions->pack_start(cancel_, Gtk::PACK_SHRINK);
  auto saveContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  saveSpinner_.set_no_show_all(true);
  saveContent->pack_start(saveSpinner_, Gtk::PACK_SHRINK);
  saveContent->pack_start(saveLabel_, Gtk::PACK_SHRINK);
  // The button holds a box with spinner and label instead of a plain label, so update() also has
  // to set its accessible name.
  save_.add(*saveContent);
  save_.get_style_context()->add_class("suggested-action");
  save_.signal_clicked().connect([this] {
    if (!busy_) tasks_.spawn(submit());
  });
  actions->pack_start(save_, Gtk::PACK_SHRINK);
  pack_start(*actions, Gtk::PACK_SHRINK);

  show_all_children();
  LocalizationScope::applyTexts(*this, [this](const AppLocalizations&) { applyTexts(); });
  // Gives the check rows and buttons their first state, before anything has been typed.
  update();
}

AdminChangePasswordDialog::~AdminChangePasswordDialog() {
  // The typed passwords do not outlive the dialog.
  password_.set_text("");
  confirmation_.set_text("");
}

async::Task<std::optional<bool>> AdminChangePasswordDialog::show(const Gtk::Widget& context) {
  ui::DialogBuilder<bool> builder = [](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    auto dialog = std::make_unique<AdminChangePasswordDialog>();
    // Without the handle finish() returns at once, so it is set before the dialog is handed over
    // to be shown.
    dialog->handle_ = handle;
    return dialog;
  };
  // A click outside never closes it: a running save always ends inside the dialog.
  return ui::showDialog<bool>(context, std::move(builder), false);
}

// Both entries are emptied first and closing comes last, so nothing here touches the dialog after
// it has been told to close.
void AdminChangePasswordDialog::finish(bool result) {
  if (busy_ || !handle_) return;
  password_.set_text("");
  confirmation_.set_text("");
  handle_->close(result);
}

void AdminChangePasswordDialog::applyTexts() {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  title_.set_text(texts.consolePasswordChange());
  close_.get_accessible()->set_name(texts.controlClose());
  subtitle_.set_text(texts.adminPasswordSubtitle());
  passwordLabel_.set_text(texts.adminPasswordNew());
  password_.get_accessible()->set_name(texts.adminPasswordNew());
  confirmationLabel_.set_text(texts.adminPasswordConfirm());
  confirmation_.get_accessible()->set_name(texts.adminPasswordConfirm());
  // Without localizations the first row keeps its short Portuguese form.
  requirements_[0].set_text(LocalizationScope::of(*this) ? texts.adminPasswordMinLength() : "Mínimo de 8 caracteres");
  update();
}

// Derives all visible state from the entries and busy_, so it can be called at any time and must
// be called after busy_ changes while the dialog stays open.
void AdminChangePasswordDialog::update() {
  const std::string password = password_.get_text();
  const std::string confirmation = confirmation_.get_text();
  met_[0] = hasMinLength(password);
  met_[1] = hasNumberOrSpecial(password);
  met_[2] = passwordsMatch(password, confirmation);
  for (int row = 0; row < 3; ++row) {
    marks_[row].set_text(met_[row] ? "✔" : "○");
    // The theme's inks: the card is light in the light scheme.
    showMet(marks_[row], met_[row], false);
    showMet(requirements_[row], met_[row], met_[row]);
  }
  saveLabel_.set_text(busy_ ? "Salvando..." : "Salvar Nova Senha");
  save_.get_accessible()->set_name(saveLabel_.get_text());
  saveSpinner_.set_visible(busy_);
  if (busy_) {
    saveSpinner_.start();
  } else {
    saveSpinner_.stop();
  }
  // Length and match decide whether saving is possible; the digit or symbol row only informs.
  save_.set_sensitive(!busy_ && met_[0] && met_[2]);
  cancel_.set_sensitive(!busy_);
  close_.set_sensitive(!busy_);
}

// The live checks saw the texts as typed, so they are repeated on the trimmed ones: "abcdef" with
// a blank on each side counts 8 characters there and 6 here, and is refused.
async::Task<void> AdminChangePasswordDialog::submit() {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  const std::string password = text::trimBlanks(password_.get_text().raw());
  const std::string confirmation = text::trimBlanks(confirmation_.get_text().raw());
  auto showError = [this](const std::string& text) {
    ui::PlainText::set(error_, text);
    errorBox_.show();
  };
  if (passwordCharacters(password) < 8) {
    showError(texts.adminPasswordMinLength());
    co_return;
  }
  if (password != confirmation) {
    showError(texts.adminPasswordMismatch());
    co_return;
  }
  // Set before the first suspension, so a second click or Enter during the request finds it set
  // and starts no second save.
  busy_ = true;
  errorBox_.hide();
  update();
  auto auth = sl().get<services::AuthService>();
  services::AuthService::ProfileUpdate change;
  change.password = password;
  // The request ends in one of three ways: an exception, a returned text that says why the change
  // was refused, or an empty optional for success.
  std::optional<std::string> refused;
  std::string failure;
  bool raised = false;
  try {
    refused = co_await auth->updateProfile(std::move(change));
  } catch (const std::exception& e) {
    // A flag of its own, as what() may be an empty text.
    raised = true;
    failure = e.what();
  }
  // Cleared on every path before the outcome is handled: the error paths need the buttons back,
  // and finish(true) would return early if it were still set.
  busy_ = false;
  if (raised) {
    showError("Erro ao atualizar senha: " + failure);
    update();
    co_return;
  }
  if (refused) {
    showError(*refused);
    update();
    co_return;
  }
  const std::string done = texts.adminPasswordChanged();
  // Shown before finish(), while the dialog is still there to serve as its context.
  ui::SnackBar::show(*this, done, ui::colors::green);
  finish(true);
}

}  // namespace quorlen::app
