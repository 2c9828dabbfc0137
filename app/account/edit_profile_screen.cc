/*
 * Lets the signed-in user edit their profile on a page that stays black under any theme. The
 * constructor copies the user into the fields once, then builds the form, while the app bar sits
 * in a Rebuilder so its texts follow the language. Two flows leave the page: picking a picture,
 * which uploads it and keeps the returned URL, and saving, which sends the fields and that URL to
 * the AuthService. Both use setSaving to block the page, and both check isOpen before touching it
 * after a wait. The pick runs in tasks_ and ends with the page, whereas the save is detached and
 * outlives it.
 */
#include "app/account/edit_profile_screen.h"

#include <filesystem>
#include <functional>
#include <utility>

#include <atkmm/object.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/layout.h>

#include "app/core/controls/text_field_margins.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/storage_service.h"
#include "platform/log/log.h"
#include "platform/services/image_picker.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/route.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

using text::trimBlanks;

// Half the picture's side: showAvatar asks for a square of 2 * 60 = 120 pixels and passes 60 as
// the corner radius.
constexpr int kAvatarRadius = 60;
constexpr int kBioLines = 3;

// Above the theme's provider, so the page's fixed black look survives a
// theme switch.
void styleEditor(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  // In GTK a provider of higher priority wins whatever the selectors are, so one step above the
  // application level is enough. It applies to this widget alone, not to its children.
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

void nameEditorControl(Gtk::Widget& widget, const std::string& name) { widget.get_accessible()->set_name(name); }

void captionEditorSection(Gtk::Label& label, const char* text) {
  label.set_text(text);
  label.set_xalign(0);
  label.set_margin_top(12);
  styleEditor(label, "label { font-weight: bold; font-size: larger; }");
}

// The widget goes into the layout built now; it is a member of the page and
// outlives every layout.
void moveInto(Gtk::Box& into, Gtk::Widget& widget, bool expand = false) {
  // GTK refuses to pack a widget that still has a parent, so it has to leave the old bar first.
  // Removal does not destroy it, as the page owns it as a member.
  if (auto* parent = widget.get_parent()) parent->remove(widget);
  into.pack_start(widget, expand ? Gtk::PACK_EXPAND_WIDGET : Gtk::PACK_SHRINK);
}

}  // namespace

EditProfileScreen::EditProfileScreen()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      appBar_([this](ui::Rebuilder& rebuilder) { return buildAppBar(rebuilder); }) {
  get_style_context()->add_class("page");
  get_style_context()->add_class("edit-profile-screen");
  // Black in either scheme, so its texts are light in either scheme too.
  get_style_context()->add_class("on-dark");
  styleEditor(*this, "box { background-color: #000000; color: #FFFFFF; }");

  closeIcon_.set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  close_.set_image(closeIcon_);
  close_.set_relief(Gtk::RELIEF_NONE);
  // The page's own way back: no second one above it, and Escape presses it.
  ui::Navigator::markBackControl(close_);
  close_.signal_clicked().connect([this] {
    // Leaves without a result, unlike the true that finishSave pops with. Outside a route the
    // click does nothing.
    if (ui::Route* route = ui::Route::of(*this)) route->leave();
  });
  title_.set_xalign(0);
  ui::ShortenedText::ellipsize(title_);
  styleEditor(title_, "label { font-weight: bold; font-size: larger; }");
  save_.set_relief(Gtk::RELIEF_NONE);
  // Keeps show_all from bringing the button back: a language change during a save rebuilds the bar
  // and calls show_all on it. From here on only set_visible decides.
  save_.set_no_show_all(true);
  save_.set_visible(true);
  styleEditor(save_, "button { font-weight: bold; color: " + ui::colors::blueAccent.css() + "; }");
  save_.signal_clicked().connect([this] { saveProfile(); });
  pack_start(appBar_, Gtk::PACK_SHRINK);

  // Must come before buildForm, which reads companyName_ for the company label and
  // profilePictureUrl_ for the avatar.
  fillFromSignedInUser();

  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(buildForm());
  body_.add(scroller_);

  // Keeps the closing show_all from revealing the cover; it appears only through setSaving.
  cover_.set_no_show_all(true);
  styleEditor(cover_, "* { background-color: rgba(0, 0, 0, 0.45); }");
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.setColor(ui::colors::blueAccent);
  cover_.add(spinner_);
  // show_all does not descend into the cover, so the spinner has to be shown by hand or the cover
  // would come up empty.
  spinner_.show();
  body_.add_overlay(cover_);
  body_.set_vexpand(true);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

// Stops a pending pick or upload, whose coroutine uses this page. A save already sent is not among
// these tasks and carries on.
EditProfileScreen::~EditProfileScreen() { tasks_.cancelAll(); }

void EditProfileScreen::fillFromSignedInUser() {
  companyName_ = "N/A";
  // Held in a local so that the service stays alive while user refers to the value inside it.
  std::shared_ptr<services::AuthService> hub = sl().get<services::AuthService>();
  const std::optional<UserModel>& user = hub->currentUser();
  // Without a user the fields stay empty and the company keeps its "N/A", which also remains for a
  // user without a config.
  if (!user) return;
  username_.set_text(ui::PlainText::sanitize(user->username()));
  fullName_.set_text(ui::PlainText::sanitize(user->fullName().value_or("")));
  email_.set_text(ui::PlainText::sanitize(user->email()));
  bio_.get_buffer()->set_text(ui::PlainText::sanitize(user->bio().value_or("")));
  profilePictureUrl_ = user->profilePicture();
  if (user->config()) companyName_ = user->config()->appName();
}

// Runs again on a language change. The bar itself is new each time, but the buttons and the title
// are members moved across, so their signal handlers and state survive. The avatar's name and
// tooltip are set here too, although it sits in the form, so that they change language with the
// rest.
std::unique_ptr<Gtk::Widget> EditProfileScreen::buildAppBar(ui::Rebuilder& rebuilder) {
  const AppLocalizations& l10n =
      LocalizationScope::of(*this) ? AppLocalizations::watch(rebuilder) : lookupAppLocalizations(Locale("pt"));
  title_.set_text(l10n.editProfileTitle());
  close_.set_tooltip_text(l10n.editProfileClose());
  nameEditorControl(close_, l10n.editProfileClose());
  // Glib::ustring works on characters rather than bytes, so accented letters are turned to
  // capitals as well.
  const std::string save = Glib::ustring(l10n.editProfileSave()).uppercase();
  save_.set_label(save);
  nameEditorControl(save_, save);
  nameEditorControl(avatar_, l10n.editProfileChangePhoto());
  avatar_.set_tooltip_text(l10n.editProfileChangePhoto());

  auto bar = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  bar->set_margin_start(4);
  bar->set_margin_end(8);
  bar->set_margin_top(4);
  bar->set_margin_bottom(4);
  moveInto(*bar, close_);
  moveInto(*bar, title_, true);
  moveInto(*bar, save_);
  bar->show_all();
  return bar;
}

// Connects the click handler and nests the widgets, so it may run only once. Later picture changes
// go through showAvatar alone.
Gtk::Widget& EditProfileScreen::buildAvatar() {
  avatar_.set_relief(Gtk::RELIEF_NONE);
  avatar_.set_halign(Gtk::ALIGN_CENTER);
  avatar_.set_margin_top(16);
  styleEditor(avatar_, "button { padding: 0; border-radius: 9999px; }");
  avatar_.signal_clicked().connect([this] { pickImage(); });

  cameraIcon_.set_from_icon_name("camera-photo-symbolic", Gtk::ICON_SIZE_BUTTON);
  cameraIcon_.set_pixel_size(18);
  cameraBadge_.add(cameraIcon_);
  cameraBadge_.set_halign(Gtk::ALIGN_END);
  cameraBadge_.set_valign(Gtk::ALIGN_END);
  styleEditor(cameraBadge_, "* { background-color: " + ui::colors::blueAccent.css() +
                                "; border-radius: 9999px; padding: 6px; color: #FFFFFF; }");
  cameraIcon_.set_margin_start(6);
  cameraIcon_.set_margin_end(6);
  cameraIcon_.set_margin_top(6);
  cameraIcon_.set_margin_bottom(6);
  // The badge is a picture only: taps reach the button beneath it.
  cameraBadge_.set_above_child(false);
  avatarFrame_.add_overlay(cameraBadge_);
  // Lets pointer events over the badge fall through to what lies under it in the overlay.
  avatarFrame_.set_overlay_pass_through(cameraBadge_, true);
  avatar_.add(avatarFrame_);
  showAvatar();
  return avatar_;
}

void EditProfileScreen::showAvatar() {
  // The old image has to leave the frame before the assignment below destroys it. On the first
  // call there is none, and the frame has no main child to remove.
  if (avatarImage_) avatarFrame_.remove();
  avatarImage_ = std::make_unique<AppNetworkImage>(profilePictureUrl_, 2 * kAvatarRadius, 2 * kAvatarRadius,
                                                   "avatar-default-symbolic", kAvatarRadius);
  styleEditor(*avatarImage_, "stack { background-color: #424242; border-radius: 9999px; }");
  avatarFrame_.add(*avatarImage_);
  // The qualified call picks the show of Gtk::Widget, whatever AppNetworkImage itself may declare
  // under that name.
  avatarImage_->Gtk::Widget::show();
}

// Ties caption and field together twice: as mnemonic target, and by giving the field the same text
// as its accessible name. The field is packed directly, so one that sits in a scroller cannot come
// through here.
void EditProfileScreen::addField(Gtk::Box& form, Gtk::Label& caption, Gtk::Widget& field, const char* text) {
  caption.set_text(text);
  caption.set_xalign(0);
  caption.set_mnemonic_widget(field);
  caption.get_style_context()->add_class("body-small");
  nameEditorControl(field, text);
  form.pack_start(caption, Gtk::PACK_SHRINK);
  form.pack_start(field, Gtk::PACK_SHRINK);
}

// Fills member containers and connects signals, so it is meant for the single call in the
// constructor.
Gtk::Widget& EditProfileScreen::buildForm() {
  column_.set_margin_start(20);
  column_.set_margin_end(20);
  column_.set_margin_bottom(24);
  column_.pack_start(buildAvatar(), Gtk::PACK_SHRINK);

  captionEditorSection(personalCaption_, "Informações Pessoais");
  column_.pack_start(personalCaption_, Gtk::PACK_SHRINK);
  auto* fields = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  addField(*fields, fullNameCaption_, fullName_, "Nome Completo");
  addField(*fields, usernameCaption_, username_, "Nome de usuário");
  // Shown for information only; saveProfile does not send it.
  email_.set_sensitive(false);
  addField(*fields, emailCaption_, email_, "E-mail (Não pode ser alterado)");
  // Starts empty rather than with any stored value, and saveProfile reads an empty field as "keep
  // the current password".
  password_.set_visibility(false);
  password_.set_invisible_char(U'•');
  password_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  addField(*fields, passwordCaption_, password_, "Nova Senha (Deixe em branco para manter)");

  bio_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  // Tab moves on to the next widget instead of typing a tab into the text.
  bio_.set_accepts_tab(false);
  TextFieldMargins::apply(bio_);
  // Three lines show; longer text scrolls inside the field.
  int lineWidth = 0;
  int lineHeight = 0;
  // Measured with the field's own font, so the height below follows the user's font size. The
  // width is filled in only because the call returns both.
  bio_.create_pango_layout("Hg")->get_pixel_size(lineWidth, lineHeight);
  // A wrapped text view asks for the width it was last laid out at; an
  // external sideways policy lets it narrow with the window again.
  bioScroller_.set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_AUTOMATIC);
  bioScroller_.set_shadow_type(Gtk::SHADOW_IN);
  // Equal minimum and maximum fix the height: a line of 18 pixels gives 3 * 18 + 12 = 66, however
  // much text there is.
  bioScroller_.set_min_content_height(kBioLines * lineHeight + 12);
  bioScroller_.set_max_content_height(kBioLines * lineHeight + 12);
  bioScroller_.add(bio_);
  // Done by hand instead of through addField, because the caption must point at the text view
  // while the scroller around it is what gets packed.
  bioCaption_.set_text("Bio");
  bioCaption_.set_xalign(0);
  bioCaption_.set_mnemonic_widget(bio_);
  bioCaption_.get_style_context()->add_class("body-small");
  nameEditorControl(bio_, "Bio");
  fields->pack_start(bioCaption_, Gtk::PACK_SHRINK);
  fields->pack_start(bioScroller_, Gtk::PACK_SHRINK);
  column_.pack_start(*fields, Gtk::PACK_SHRINK);

  captionEditorSection(companyCaption_, "Empresa");
  column_.pack_start(companyCaption_, Gtk::PACK_SHRINK);
  companyIcon_.set_from_icon_name("network-workgroup-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  ui::PlainText::set(company_, companyName_);
  company_.set_xalign(0);
  company_.set_line_wrap(true);
  // Also breaks inside a word, so a long name without spaces cannot widen the page.
  company_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  company_.set_selectable(true);
  companyBox_.get_style_context()->add_class("card");
  styleEditor(companyBox_, ".card { padding: 14px; border-radius: 12px; background-color: #1E1E1E; }");
  companyBox_.pack_start(companyIcon_, Gtk::PACK_SHRINK);
  companyBox_.pack_start(company_, Gtk::PACK_EXPAND_WIDGET);
  column_.pack_start(companyBox_, Gtk::PACK_SHRINK);
  return column_;
}

// The one place that changes saving_, so the flag, the save button, the cover and the spinner stay
// in step. It serves the picture upload as well as the save.
void EditProfileScreen::setSaving(bool saving) {
  saving_ = saving;
  save_.set_visible(!saving);
  cover_.set_visible(saving);
  if (saving)
    spinner_.start();
  else
    spinner_.stop();
}

const AppLocalizations& EditProfileScreen::texts() const {
  const AppLocalizations* l10n = AppLocalizations::of(*this);
  return l10n ? *l10n : lookupAppLocalizations(Locale("pt"));
}

bool EditProfileScreen::isOpen() const { return ui::WidgetLifetime::pageShown(*this); }

void EditProfileScreen::pickImage() {
  // picking_ prevents a second file chooser while one is open; saving_ prevents a new pick during
  // an upload or a save.
  if (saving_ || picking_) return;
  tasks_.spawn(runPickImage());
}

async::Task<void> EditProfileScreen::runPickImage() {
  // Tested before anything changes, so on a system without a picker the tap only leaves a line in
  // the log.
  if (!sl().isRegistered<services::ImagePicker>()) {
    log::warning("EditProfileScreen: no image picker on this system");
    co_return;
  }
  std::shared_ptr<services::ImagePicker> picker = sl().get<services::ImagePicker>();
  services::ImagePickOptions options;
  options.title = texts().editProfileChangePhoto();
  picking_ = true;
  std::optional<std::filesystem::path> file = co_await picker->pickImage(std::move(options));
  // Cleared ahead of the exits below, so a cancelled choice leaves the avatar ready for another
  // try.
  picking_ = false;
  if (!file || !isOpen()) co_return;

  setSaving(true);
  std::shared_ptr<services::StorageService> storage = sl().get<services::StorageService>();
  auto uploading = storage->uploadProfilePicture(std::move(*file));
  const std::optional<std::string> url = co_await uploading;
  // The page may have been closed during the upload, in which case neither its widgets nor its
  // state are touched.
  if (!isOpen()) co_return;
  setSaving(false);
  if (!url) {
    ui::SnackBar::show(*this, texts().editProfilePhotoFailed());
    co_return;
  }
  // Reached only with a URL in hand, so a failed upload keeps the previous picture both on screen
  // and for the next save.
  profilePictureUrl_ = url;
  showAvatar();
  ui::SnackBar::show(*this, texts().editProfilePhotoUploaded());
}

namespace {

// The update runs on its own, so closing the page neither cancels it nor
// keeps the hub from storing the reply; `done` is the page's part.
async::Task<void> sendProfileUpdate(std::shared_ptr<services::AuthService> hub,
                                    services::AuthService::ProfileUpdate update,
                                    std::function<void(std::optional<std::string>)> done) {
  // The coroutine took the hub by value, so its frame keeps the service alive until the reply is
  // in, with or without the page.
  auto updating = hub->updateProfile(std::move(update));
  std::optional<std::string> error = co_await updating;
  done(std::move(error));
}

}  // namespace

// Checks the user name, collects the trimmed fields into one update and sends it off; the reply
// comes back through finishSave. An empty user name stops it before anything is blocked or sent.
void EditProfileScreen::saveProfile() {
  if (saving_) return;
  const std::string username = trimBlanks(username_.get_text().raw());
  if (username.empty()) {
    ui::SnackBar::show(*this, texts().editProfileUsernameEmpty());
    return;
  }
  services::AuthService::ProfileUpdate update;
  update.username = username;
  // Bio and full name go along even when blank, whereas the picture and the password are set only
  // when there is something in them.
  update.bio = trimBlanks(bio_.get_buffer()->get_text().raw());
  update.fullName = trimBlanks(fullName_.get_text().raw());
  if (profilePictureUrl_ && !profilePictureUrl_->empty()) update.profilePicture = profilePictureUrl_;
  // Trimmed as the sign-in page trims what it sends, so the new password is
  // the one that signs in; all blanks keeps the current one.
  const std::string password = trimBlanks(password_.get_text().raw());
  if (!password.empty()) {
    // Registered with the log before the update carrying the password is sent.
    log::addSecret(password);
    update.password = password;
  }
  // Has to precede the send: should the reply come at once, finishSave would lift the cover first
  // and a later setSaving(true) would leave it up for good.
  setSaving(true);
  // Wrapped in the page's lifetime token, since the detached task may finish after the page has
  // been destroyed.
  std::function<void(std::optional<std::string>)> done =
      lifetime_.wrap([this](std::optional<std::string> error) { finishSave(std::move(error)); });
  async::detach(sendProfileUpdate(sl().get<services::AuthService>(), std::move(update), std::move(done)));
}

// An empty error means success. On failure the page stays open with all its input, so the user can
// correct it and save again.
void EditProfileScreen::finishSave(std::optional<std::string> error) {
  if (!isOpen()) return;
  setSaving(false);
  if (error) {
    ui::SnackBar::show(*this, std::move(*error), ui::colors::redAccent);
    return;
  }
  // Shown before the pops below, while the page is still in place to show it from.
  ui::SnackBar::show(*this, texts().editProfileSaved());
  ui::Route* route = ui::Route::of(*this);
  ui::Navigator* navigator = route ? route->navigator() : nullptr;
  if (!navigator) return;
  // Clears whatever lies above the page first, since pop acts on the top route. With a dialog open
  // over the page, this removes the dialog and the next line closes the page with true.
  navigator->popUntil([route](const ui::Route& top) { return &top == route; });
  navigator->pop(true);
}

}  // namespace quorlen::app
