/*
 * Builds a form for sign-in settings and a box for a provisioning token, and sends changes to the
 * shared console state. The constructor lays out the widgets without texts or data; the first map
 * signal runs start, which adds both and begins listening to the console state. A click on save or
 * generate starts a detached coroutine that shows a busy button, awaits the console state and
 * reports the outcome in a snack bar. The form is filled once, so later console changes don't
 * overwrite what the user types, while showToken runs again on each change.
 */
#include "app/console/security_settings_tab.h"

#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "app/console/console_language.h"
#include "app/console/management_provider.h"
#include "app/core/controls/help_tooltip_widget.h"
#include "app/core/locator/service_locator.h"
#include "platform/services/clipboard_service.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

// Puts label and spinner side by side in the button, so securityShowBusy can swap them by
// visibility alone. The spinner opts out of show_all, or the constructor's show_all_children would
// reveal it on an idle button.
void securityBusyButton(Gtk::Button& button, Gtk::Label& label, Gtk::Spinner& spinner) {
  auto content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  content->set_halign(Gtk::ALIGN_CENTER);
  content->pack_start(label, Gtk::PACK_SHRINK);
  spinner.set_no_show_all(true);
  content->pack_start(spinner, Gtk::PACK_SHRINK);
  button.add(*content);
}

// Call it in pairs, true before the await and false after it. The button is insensitive in
// between, so it takes no second click.
void securityShowBusy(Gtk::Button& button, Gtk::Label& label, Gtk::Spinner& spinner, bool busy) {
  label.set_visible(!busy);
  spinner.set_visible(busy);
  if (busy) {
    spinner.start();
  } else {
    spinner.stop();
  }
  button.set_sensitive(!busy);
}

void securityError(Gtk::Label& label) {
  label.set_xalign(0);
  label.set_no_show_all(true);
  Pango::AttrList attributes;
  // Pango takes 16 bits per colour channel, so each 8-bit value is written twice: 0x43 becomes
  // 0x4343.
  auto red = Pango::Attribute::create_attr_foreground(0xF4F4, 0x4343, 0x3636);
  attributes.insert(red);
  label.set_attributes(attributes);
}

}  // namespace

std::string SecuritySettingsTab::maskToken(const std::string& token) {
  std::string bullets;
  for (int i = 0; i < 12; ++i) bullets += "•";
  // The length is counted in bytes. "abcd1234" has 8 and gives bullets only, since four visible
  // characters would be half of it; "abcd12345" has 9 and gives "abcd" and the bullets. The number
  // of bullets is fixed, so it doesn't tell the token's length.
  if (token.size() <= 8) return bullets;
  // Four characters, not bytes: a token is ASCII, but never cut a character in two.
  const char* end = token.c_str();
  // Stops at the terminating zero too, so a text of fewer than four multi-byte characters isn't
  // read past its end.
  for (int i = 0; i < 4 && *end; ++i) end = g_utf8_next_char(end);
  return std::string(token.c_str(), end) + bullets;
}

SecuritySettingsTab::SecuritySettingsTab() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("page");
  set_name("security-settings-tab");
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  column_.set_border_width(16);
  scroller_.add(column_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

  for (Gtk::Label* label : {&title_, &description_, &subtitle_, &sectionTitle_, &protocolLabel_, &loginLabel_,
                            &issuerLabel_, &certLabel_, &scimTitle_, &scimDescription_, &tokenTitle_}) {
    label->set_xalign(0);
    label->set_line_wrap(true);
  }
  column_.pack_start(title_, Gtk::PACK_SHRINK);
  column_.pack_start(description_, Gtk::PACK_SHRINK);

  auto sso = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  sso->get_style_context()->add_class("card");
  auto head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  titleRow->pack_start(*Gtk::make_managed<Gtk::Label>("Single Sign-On (SSO)"), Gtk::PACK_SHRINK);
  titleRow->pack_start(*Gtk::make_managed<HelpTooltipWidget>("sso"), Gtk::PACK_SHRINK);
  heading->pack_start(*titleRow, Gtk::PACK_SHRINK);
  heading->pack_start(subtitle_, Gtk::PACK_SHRINK);
  head->pack_start(*heading, Gtk::PACK_EXPAND_WIDGET);
  enabled_.set_valign(Gtk::ALIGN_CENTER);
  enabled_.get_accessible()->set_name("Single Sign-On (SSO)");
  // Follows the switch whether the user or fillForm moves it, so the provider fields are in view
  // only while sign-on is enabled.
  enabled_.property_active().signal_changed().connect([this] { idp_.set_visible(enabled_.get_active()); });
  head->pack_end(enabled_, Gtk::PACK_SHRINK);
  sso->pack_start(*head, Gtk::PACK_SHRINK);
  sso->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  idp_.pack_start(sectionTitle_, Gtk::PACK_SHRINK);
  idp_.pack_start(protocolLabel_, Gtk::PACK_SHRINK);
  protocol_.append("saml2", "SAML 2.0");
  protocol_.append("oidc", "OpenID Connect (OIDC)");
  protocol_.set_active_id("saml2");
  idp_.pack_start(protocol_, Gtk::PACK_SHRINK);
  protocolLabel_.set_mnemonic_widget(protocol_);
  // Adds label, input and error in that order, so each message stands right below its own input.
  // The error label starts hidden and showErrors reveals it.
  auto field = [this](Gtk::Label& label, Gtk::Widget& input, Gtk::Label& error) {
    idp_.pack_start(label, Gtk::PACK_SHRINK);
    idp_.pack_start(input, Gtk::PACK_SHRINK);
    label.set_mnemonic_widget(input);
    securityError(error);
    idp_.pack_start(error, Gtk::PACK_SHRINK);
  };
  field(loginLabel_, loginUrl_, loginError_);
  issuerLabel_.set_text("Issuer / Entity ID");
  issuer_.get_accessible()->set_name("Issuer / Entity ID");
  field(issuerLabel_, issuer_, issuerError_);
  cert_.set_wrap_mode(Gtk::WRAP_CHAR);
  cert_.set_monospace(true);
  field(certLabel_, cert_, certError_);
  for (Gtk::Entry* entry : {&loginUrl_, &issuer_}) {
    // Nothing is marked before the first save attempt, so an untouched form shows no errors. After
    // it, each edit checks again and a message goes as soon as its field has text.
    entry->signal_changed().connect([this] {
      if (attempted_) showErrors();
    });
  }
  cert_.get_buffer()->signal_changed().connect([this] {
    if (attempted_) showErrors();
  });
  idp_.set_no_show_all(false);
  sso->pack_start(idp_, Gtk::PACK_SHRINK);
  securityBusyButton(save_, saveLabel_, saveSpinner_);
  save_.signal_clicked().connect([this] {
    // The coroutine gets a weak lifetime token and its own share of the console state. The tab may
    // be destroyed during the request, and the share keeps the console state alive until the
    // request is done.
    if (!saving_) async::detach(saveSso(lifetime_.weak(), ui::StateScope::maybeShare<ManagementProvider>(*this)));
  });
  sso->pack_start(save_, Gtk::PACK_SHRINK);
  column_.pack_start(*sso, Gtk::PACK_SHRINK);

  auto scim = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  scim->get_style_context()->add_class("card");
  scim->pack_start(scimTitle_, Gtk::PACK_SHRINK);
  scim->pack_start(scimDescription_, Gtk::PACK_SHRINK);
  scim->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  scim->pack_start(tokenTitle_, Gtk::PACK_SHRINK);
  auto box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  token_.set_xalign(0);
  token_.set_single_line_mode(true);
  ui::ShortenedText::ellipsize(token_);
  token_.get_style_context()->add_class("monospace");
  box->pack_start(token_, Gtk::PACK_EXPAND_WIDGET);
  copy_.set_image_from_icon_name("edit-copy-symbolic");
  // The button is left out of show_all, which then doesn't reach its image either; the icon has to
  // be shown by hand or the button would appear empty.
  if (Gtk::Widget* icon = copy_.get_image()) icon->show();
  copy_.set_no_show_all(true);
  copy_.signal_clicked().connect([this] {
    if (!shownToken_) return;
    // The clipboard gets the full token, not the masked text on the label.
    sl().get<services::ClipboardService>()->setText(*shownToken_);
    ui::SnackBar::show(*this, ConsoleLanguage::of(*this).scimCopied(), std::nullopt, async::Milliseconds(2000));
  });
  box->pack_end(copy_, Gtk::PACK_SHRINK);
  scim->pack_start(*box, Gtk::PACK_SHRINK);
  securityBusyButton(generate_, generateLabel_, generateSpinner_);
  generate_.signal_clicked().connect([this] {
    if (!generating_) {
      async::detach(generateScim(lifetime_.weak(), ui::StateScope::maybeShare<ManagementProvider>(*this)));
    }
  });
  scim->pack_start(generate_, Gtk::PACK_SHRINK);
  column_.pack_start(*scim, Gtk::PACK_SHRINK);

  // The order matters: show_all_children first makes the children of idp_ visible, then idp_
  // itself is hidden and opts out, so a later show_all can't open it. From then on one set_visible
  // on idp_ shows the whole section.
  show_all_children();
  idp_.set_no_show_all(true);
  idp_.hide();
  // The console builds every tab before it shows one: the form reads the
  // console state once it sits in the view tree.
  signal_map().connect([this] { start(); });
}

SecuritySettingsTab::~SecuritySettingsTab() = default;

// Looked up anew on each call and null when no console state is found above the tab, so callers
// check it before use.
ManagementProvider* SecuritySettingsTab::provider() const {
  return ui::StateScope::maybeRead<ManagementProvider>(*this);
}

void SecuritySettingsTab::start() {
  // The map signal comes each time the tab is shown again. Without this guard a return to the tab
  // would overwrite unsaved input and add another listener.
  if (started_) return;
  started_ = true;
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  title_.set_text(texts.ssoHeaderTitle());
  description_.set_text(texts.ssoHeaderDescription());
  subtitle_.set_text(texts.ssoSubtitle());
  sectionTitle_.set_text(texts.ssoSectionTitle());
  protocolLabel_.set_text(texts.ssoProtocol());
  protocol_.get_accessible()->set_name(texts.ssoProtocol());
  loginLabel_.set_text(texts.ssoLoginUrl());
  loginUrl_.get_accessible()->set_name(texts.ssoLoginUrl());
  certLabel_.set_text(texts.ssoCertificate());
  cert_.get_accessible()->set_name(texts.ssoCertificate());
  saveLabel_.set_text(texts.ssoSave());
  save_.get_accessible()->set_name(texts.ssoSave());
  scimTitle_.set_text(texts.scimTitle());
  scimDescription_.set_text(texts.scimDescription());
  tokenTitle_.set_text(texts.scimTokenLabel());
  copy_.get_accessible()->set_name(texts.scimCopy());
  copy_.set_tooltip_text(texts.scimCopy());
  fillForm();
  // The listener reports later changes only, so showToken is also called once directly for a token
  // the console state already holds.
  if (ManagementProvider* console = provider()) ui::WidgetLifetime::listen(*this, *console, [this] { showToken(); });
  showToken();
}

void SecuritySettingsTab::fillForm() {
  ManagementProvider* console = provider();
  // Without loaded settings the constructor's state stays: SAML chosen, empty fields, switch off.
  if (!console || !console->ssoConfig()) return;
  const SsoConfigModel& held = *console->ssoConfig();
  // A type other than "oidc", even an empty one, selects SAML, so the box never ends up without a
  // choice.
  protocol_.set_active_id(held.providerType() == "oidc" ? "oidc" : "saml2");
  loginUrl_.set_text(held.entryPoint());
  issuer_.set_text(held.issuer());
  cert_.get_buffer()->set_text(held.cert());
  enabled_.set_active(held.enabled());
  // Setting the switch to the value it already has emits no change signal, so the section is also
  // set directly.
  idp_.set_visible(held.enabled());
}

void SecuritySettingsTab::showToken() {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  ManagementProvider* console = provider();
  // Cleared first, so a token that has gone from the console state can't be copied any more. An
  // empty token counts as none.
  shownToken_.reset();
  if (console && console->ssoConfig() && console->ssoConfig()->scimToken() &&
      !console->ssoConfig()->scimToken()->empty()) {
    shownToken_ = console->ssoConfig()->scimToken();
  }
  if (shownToken_) {
    // The label and its accessible name get the same masked text, so a screen reader doesn't read
    // out the token either.
    const std::string masked = maskToken(*shownToken_);
    token_.set_text(masked);
    token_.get_accessible()->set_name(masked);
    token_.get_style_context()->remove_class("dim-label");
    copy_.show();
  } else {
    token_.set_text(texts.scimNoToken());
    token_.get_accessible()->set_name(texts.scimNoToken());
    token_.get_style_context()->add_class("dim-label");
    copy_.hide();
  }
  // The same button makes the first token and replaces an existing one, so its text depends on
  // whether a token is held.
  generateLabel_.set_text(shownToken_ ? texts.scimRegenerate() : texts.scimGenerate());
  generate_.get_accessible()->set_name(generateLabel_.get_text());
}

bool SecuritySettingsTab::validate() {
  // With sign-on off the three fields may be empty, so the user can disable it without filling
  // them in.
  if (!enabled_.get_active()) return true;
  // A text of spaces would be sent empty and break the company's sign-in.
  return !text::trimBlanks(loginUrl_.get_text().raw()).empty() && !text::trimBlanks(issuer_.get_text().raw()).empty() &&
         !text::trimBlanks(cert_.get_buffer()->get_text().raw()).empty();
}

// Marks fields by the same trimmed test that validate uses, so a refused save has a visible
// reason. Change the two together.
void SecuritySettingsTab::showErrors() {
  const std::string required = ConsoleLanguage::of(*this).ssoRequired();
  const bool on = enabled_.get_active();
  auto mark = [&](Gtk::Label& error, const Glib::ustring& text) {
    if (on && text::trimBlanks(text.raw()).empty()) {
      error.set_text(required);
      error.show();
    } else {
      error.hide();
    }
  };
  mark(loginError_, loginUrl_.get_text());
  mark(issuerError_, issuer_.get_text());
  mark(certError_, cert_.get_buffer()->get_text());
}

async::Task<void> SecuritySettingsTab::saveSso(async::LifetimeToken::Weak alive,
                                               std::shared_ptr<ManagementProvider> console) {
  // Set before the checks, so that after a refused save the edit handlers start updating the
  // messages.
  attempted_ = true;
  showErrors();
  if (!validate()) co_return;
  // Both early exits come before the busy state is set; after it they would leave the button
  // disabled for good.
  if (!console) co_return;
  saving_ = true;
  securityShowBusy(save_, saveLabel_, saveSpinner_, true);
  // The form is read in full before the await, so edits made during the request don't change what
  // is sent. The texts are trimmed here because validate only tests them.
  const bool enabled = enabled_.get_active();
  std::string type = protocol_.get_active_id();
  std::string entry = text::trimBlanks(loginUrl_.get_text().raw());
  std::string issuer = text::trimBlanks(issuer_.get_text().raw());
  std::string cert = text::trimBlanks(cert_.get_buffer()->get_text().raw());
  const bool saved =
      co_await console->updateSsoConfig(enabled, std::move(type), std::move(entry), std::move(issuer), std::move(cert));
  // Once the tab is gone its members must not be touched, so this check precedes the first use of
  // them after the await.
  if (!alive.alive()) co_return;
  saving_ = false;
  securityShowBusy(save_, saveLabel_, saveSpinner_, false);
  // The busy state is reset even when the page is out of view; only the message is dropped then.
  if (!ui::WidgetLifetime::pageShown(*this)) co_return;
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  ui::SnackBar::show(*this, saved ? texts.ssoSaved() : texts.ssoSaveFailed(),
                     saved ? ui::colors::green : ui::colors::red);
}

// Doesn't write the new token to the box: showToken does that when the console state reports a
// change. The returned value only decides between the success and the failure message.
async::Task<void> SecuritySettingsTab::generateScim(async::LifetimeToken::Weak alive,
                                                    std::shared_ptr<ManagementProvider> console) {
  if (!console) co_return;
  generating_ = true;
  securityShowBusy(generate_, generateLabel_, generateSpinner_, true);
  const std::optional<std::string> token = co_await console->generateScimToken();
  if (!alive.alive()) co_return;
  generating_ = false;
  securityShowBusy(generate_, generateLabel_, generateSpinner_, false);
  if (!ui::WidgetLifetime::pageShown(*this)) co_return;
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  ui::SnackBar::show(*this, token ? texts.scimGenerated() : texts.scimGenerateFailed(),
                     token ? ui::colors::green : ui::colors::red);
}

}  // namespace quorlen::app
