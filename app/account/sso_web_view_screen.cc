/*
 * Shows a corporate sign-in card under a browser-like bar and exchanges the e-mail and company ID
 * for a token and user at the backend. The constructor builds the widgets once; after that
 * loading_ and errorText_ hold the state, and update() copies them to the error label, spinner and
 * button. A click spawns authenticate() in tasks_, which either pops the page through closeWith()
 * or stores an error and shows the button again. Since the page can be closed while the request is
 * out, isOpen() is asked before the page is popped or updated.
 */
#include "app/account/sso_web_view_screen.h"

#include <exception>
#include <memory>
#include <utility>

#include <atkmm/object.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "app/core/locator/service_locator.h"
#include "app/core/models/json_reader.h"
#include "app/core/services/api_service.h"
#include "platform/http/client.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/route.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

using nlohmann::json;

// Shown when the backend answers with a status other than 200 and its reply gives no "error" text.
constexpr const char* kRefusedText = "Falha ao autenticar no portal corporativo.";
constexpr const char* kNetworkErrorPrefix = "Erro de rede: ";

// Above the theme's provider, so the page's fixed accents survive a theme
// switch.
void style(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// `node` has to be the widget's own CSS node name, "image" for a Gtk::Image or "label" for a
// Gtk::Label; otherwise the selector matches nothing and the colour has no effect.
void tint(Gtk::Widget& widget, const char* node, ui::Color color) {
  style(widget, std::string(node) + " { color: " + color.css() + "; }");
}

// Looks the member up with find(), because operator[] on a const json must not be given a missing
// key. A missing member becomes an explicit null, so the popped result has both keys whatever the
// reply held.
json memberOrNull(const json& reply, const char* name) {
  auto it = reply.find(name);
  return it == reply.end() ? json(nullptr) : *it;
}

}  // namespace

SsoWebViewScreen::SsoWebViewScreen(std::string entryPoint, std::string companyId, std::string email,
                                   std::string appName)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      entryPoint_(std::move(entryPoint)),
      companyId_(std::move(companyId)),
      email_(std::move(email)),
      appName_(std::move(appName)) {
  get_style_context()->add_class("page");
  pack_start(buildBrowserChrome(), Gtk::PACK_SHRINK);
  pack_start(divider_, Gtk::PACK_SHRINK);

  shield_.set_from_icon_name("security-high-symbolic", Gtk::ICON_SIZE_DIALOG);
  shield_.set_pixel_size(64);
  tint(shield_, "image", ui::colors::blueAccent);

  title_.set_text("Portal de Login Único (SSO)");
  title_.get_style_context()->add_class("title-large");
  title_.set_justify(Gtk::JUSTIFY_CENTER);
  title_.set_line_wrap(true);
  subtitle_.set_text("Autenticação gerenciada pelo seu Provedor de Identidade");
  subtitle_.get_style_context()->add_class("muted");
  subtitle_.set_justify(Gtk::JUSTIFY_CENTER);
  subtitle_.set_line_wrap(true);

  // Keeps a show_all() on a parent from revealing this label before there is an error. The spinner
  // and the button are set the same way, which leaves update() in charge of when the three are
  // visible.
  error_.set_no_show_all(true);
  error_.set_justify(Gtk::JUSTIFY_CENTER);
  error_.set_line_wrap(true);
  // Server and exception texts can contain long unbroken words such as URLs; WORD_CHAR lets those
  // break in the middle instead of widening the card.
  error_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  error_.set_selectable(true);
  tint(error_, "label", ui::colors::redAccent);

  spinner_.set_no_show_all(true);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.setColor(ui::colors::blueAccent);

  authenticate_.set_no_show_all(true);
  authenticate_.set_label("AUTENTICAR COLABORADOR");
  authenticate_.set_size_request(-1, 50);
  authenticate_.set_hexpand(true);
  style(authenticate_, "button { background-color: " + ui::colors::blueAccent.css() +
                           "; border-color: " + ui::colors::blueAccent.css() + "; color: " + ui::colors::white.css() +
                           "; border-radius: 12px; font-weight: bold; }");
  // The loading_ test drops a click that arrives while a request is under way, so a second one
  // isn't started beside it.
  authenticate_.signal_clicked().connect([this] {
    if (!loading_) tasks_.spawn(authenticate());
  });

  note_.set_text("Esta é uma conexão segura. Seus dados estão protegidos por criptografia de ponta.");
  note_.get_style_context()->add_class("body-small");
  note_.get_style_context()->add_class("muted");
  note_.set_justify(Gtk::JUSTIFY_CENTER);
  note_.set_line_wrap(true);

  card_.get_style_context()->add_class("card");
  card_.set_halign(Gtk::ALIGN_CENTER);
  card_.set_valign(Gtk::ALIGN_CENTER);
  card_.set_margin_top(24);
  card_.set_margin_bottom(24);
  card_.set_margin_start(24);
  card_.set_margin_end(24);
  card_.pack_start(shield_, Gtk::PACK_SHRINK);
  card_.pack_start(title_, Gtk::PACK_SHRINK);
  card_.pack_start(subtitle_, Gtk::PACK_SHRINK);
  card_.pack_start(*buildInfoTile("Organização", appName_), Gtk::PACK_SHRINK);
  card_.pack_start(*buildInfoTile("ID da Empresa", companyId_), Gtk::PACK_SHRINK);
  card_.pack_start(*buildInfoTile("E-mail Corporativo", email_), Gtk::PACK_SHRINK);
  card_.pack_start(error_, Gtk::PACK_SHRINK);
  card_.pack_start(spinner_, Gtk::PACK_SHRINK);
  card_.pack_start(authenticate_, Gtk::PACK_SHRINK);
  card_.pack_start(note_, Gtk::PACK_SHRINK);

  centre_.pack_start(card_, Gtk::PACK_EXPAND_WIDGET);
  // With no horizontal scrolling the content has to fit the window's width, so the labels wrap;
  // only the height scrolls.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(centre_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

  // Sets the first visibility of the error, spinner and button, which no_show_all would otherwise
  // leave hidden.
  update();
}

// Cancels a running authenticate() while all the members it uses still exist.
SsoWebViewScreen::~SsoWebViewScreen() { tasks_.cancelAll(); }

Gtk::Widget& SsoWebViewScreen::buildBrowserChrome() {
  closeIcon_.set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  close_.set_image(closeIcon_);
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.set_tooltip_text("Cancelar");
  close_.get_accessible()->set_name("Cancelar");
  // pop() acts on the navigator's top page, so a click that comes after this page has gone must
  // not reach it and close the page beneath.
  close_.signal_clicked().connect([this] {
    if (!isOpen()) return;
    if (auto* navigator = ui::Navigator::of(*this)) navigator->pop();
  });
  ui::Navigator::markBackControl(close_);

  lock_.set_from_icon_name("channel-secure-symbolic", Gtk::ICON_SIZE_MENU);
  tint(lock_, "image", ui::colors::greenAccent);
  ui::PlainText::set(address_, entryPoint_);
  address_.set_single_line_mode(true);
  ui::ShortenedText::ellipsize(address_);
  address_.set_xalign(0);
  address_.set_hexpand(true);
  // Lets the field shrink below the address's natural width, so the
  // ellipsis rather than the window absorbs a long one.
  address_.set_width_chars(1);
  addressBar_.get_style_context()->add_class("card");
  style(addressBar_, ".card { padding: 6px 12px; border-radius: 20px; }");
  addressBar_.set_hexpand(true);
  addressBar_.set_valign(Gtk::ALIGN_CENTER);
  addressBar_.pack_start(lock_, Gtk::PACK_SHRINK);
  addressBar_.pack_start(address_, Gtk::PACK_EXPAND_WIDGET);

  refreshIcon_.set_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
  refresh_.set_image(refreshIcon_);
  refresh_.set_relief(Gtk::RELIEF_NONE);
  refresh_.get_accessible()->set_name("Recarregar");

  chrome_.set_margin_top(6);
  chrome_.set_margin_bottom(6);
  chrome_.set_margin_start(8);
  chrome_.set_margin_end(8);
  chrome_.pack_start(close_, Gtk::PACK_SHRINK);
  chrome_.pack_start(addressBar_, Gtk::PACK_EXPAND_WIDGET);
  chrome_.pack_start(refresh_, Gtk::PACK_SHRINK);
  return chrome_;
}

Gtk::Widget* SsoWebViewScreen::buildInfoTile(const char* label, const std::string& value) {
  auto* tile = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* name = Gtk::make_managed<Gtk::Label>(label);
  name->get_style_context()->add_class("muted");
  name->set_xalign(0);
  auto* shown = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*shown, value);
  shown->get_style_context()->add_class("title-small");
  shown->set_xalign(1);
  shown->set_hexpand(true);
  shown->set_line_wrap(true);
  // IDs and e-mail addresses may have no spaces to wrap at, so they can break at any character.
  shown->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  shown->set_justify(Gtk::JUSTIFY_RIGHT);
  // Caps the natural width at about 32 characters; a longer value wraps onto more lines instead of
  // asking for a wider card.
  shown->set_max_width_chars(32);
  shown->set_selectable(true);
  tile->pack_start(*name, Gtk::PACK_SHRINK);
  tile->pack_start(*shown, Gtk::PACK_EXPAND_WIDGET);
  return tile;
}

// Call this after each change to loading_ or errorText_, as the widgets don't follow the fields by
// themselves. The spinner and the button take turns: exactly one of them is visible.
void SsoWebViewScreen::update() {
  error_.set_visible(errorText_.has_value());
  ui::PlainText::set(error_, errorText_.value_or(""));
  spinner_.set_visible(loading_);
  if (loading_)
    spinner_.start();
  else
    spinner_.stop();
  authenticate_.set_visible(!loading_);
}

bool SsoWebViewScreen::isOpen() const { return ui::WidgetLifetime::pageShown(*this); }

void SsoWebViewScreen::closeWith(json result) {
  // The route is fetched before anything is popped and serves as the mark to stop at: popUntil
  // compares addresses, so pages above this one go and this one stays to be popped with the
  // result.
  ui::Route* route = ui::Route::of(*this);
  ui::Navigator* navigator = route ? route->navigator() : nullptr;
  if (!navigator) return;
  // Whatever was opened over the portal is moot once the sign-in is done.
  navigator->popUntil([route](const ui::Route& top) { return &top == route; });
  navigator->pop(std::move(result));
}

// Runs one sign-in attempt. A 200 ends in closeWith() and leaves loading_ set, so the button
// doesn't come back on a page that is closing; a refusal or an exception falls through to the end,
// where the button returns for another try.
async::Task<void> SsoWebViewScreen::authenticate() {
  loading_ = true;
  // Clears the last attempt's message so that it doesn't stand beside the spinner.
  errorText_.reset();
  update();
  try {
    std::shared_ptr<services::ApiService> api = sl().get<services::ApiService>();
    http::Request request("POST", api->baseUrl() + "/auth/sso/callback");
    // The company's identity provider vouches for the user: no session
    // token and no tenant key go with this request.
    request.headers = api->getHeaders();
    nlohmann::ordered_json body;
    body["email"] = email_;
    body["company_id"] = companyId_;
    request.setJson(std::move(body));
    http::Client client;
    // The coroutine is suspended here while the user can still close the page, so what follows
    // can't assume it is shown.
    http::Response reply = co_await client.send(std::move(request));
    json data = reply.jsonObject();
    if (reply.status() == 200) {
      // The user may have cancelled in the meantime; the reply is then dropped and no result is
      // popped.
      if (!isOpen()) co_return;
      json result = json::object();
      result["token"] = memberOrNull(data, "token");
      result["user"] = memberOrNull(data, "user");
      closeWith(std::move(result));
      co_return;
    }
    errorText_ = JsonReader(data).optionalText("error").value_or(kRefusedText);
  } catch (const std::exception& e) {
    errorText_ = std::string(kNetworkErrorPrefix) + e.what();
  }
  // errorText_ may already be set here, which is harmless on a closed page: the widgets are only
  // touched past this check.
  if (!isOpen()) co_return;
  loading_ = false;
  update();
}

}  // namespace quorlen::app
