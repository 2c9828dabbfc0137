/*
 * Shows a certificate as a card whose QR code and link both carry its validation address, and
 * downloads its PDF on request. The constructor encodes the QR code and builds the widgets once;
 * the buttons start the later work. A download passes through two coroutines: downloadPdf fetches
 * and checks the bytes inside the page's task scope, then savePdf, detached from that scope, asks
 * for a place and writes the file. They share downloading_, cleared by a DownloadEnd guard that
 * passes from the first to the second, and a weak lifetime token that must be tested after a wait
 * before the page is touched.
 */
#include "app/learning/poa_certificate_screen.h"

#include <chrono>
#include <filesystem>
#include <utility>

#include <glibmm/ustring.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include "app/core/app_settings.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/learning/certificate_file_name.h"
#include "platform/async/offload.h"
#include "platform/http/client.h"
#include "platform/http/url.h"
#include "platform/services/file_chooser.h"
#include "platform/services/url_launcher.h"
#include "platform/storage/atomic_file.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {

namespace {

using namespace std::chrono_literals;

// CSS colour text, pasted as it stands into the rules for the card's border, the gold texts, the
// star icon and the download button.
constexpr const char* kCertificateGold = "#FFC107";
// Side of the square tile in pixels. The size request, the QR drawing and the fallback icon all
// use it, so the code fills its tile exactly.
constexpr int kCertificateQrSide = 110;

// With an empty css no rule is added and the label keeps the theme's look. Otherwise css holds
// bare declarations, because the selector and braces are put round it here.
Gtk::Label* certificateLabel(const std::string& text, const std::string& css = {}) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_line_wrap(true);
  // Breaks inside a word when the word alone is too long for the line. The hash has no spaces to
  // break at, and would otherwise force the card, and with it the page, to its full width.
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_max_width_chars(48);
  if (!css.empty()) ui::addWidgetCss(*label, "label { " + css + " }");
  return label;
}

Gtk::Image* certificateIcon(const char* name, int size, const char* colour) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  // The pixel size overrides the named icon size given above, which therefore has no effect on the
  // result.
  image->set_pixel_size(size);
  // The CSS colour tints symbolic icons only, so the name should be one ending in "-symbolic".
  ui::addWidgetCss(*image, std::string("image { color: ") + colour + "; }");
  return image;
}

// Falls back in steps: the full name as written, then the username in capitals, then a fixed word
// when nobody is signed in. An empty full name counts as none.
std::string certificateHolder() {
  auto auth = sl().get<services::AuthService>();
  const auto& user = auth->currentUser();
  if (!user) return "COLABORADOR";
  if (user->fullName() && !user->fullName()->empty()) return *user->fullName();
  // Glib::ustring changes case by Unicode character, so "joão" becomes "JOÃO"; a byte-wise
  // conversion would leave the "ã" small.
  return Glib::ustring(user->username()).uppercase();
}

// Without a company id the fixed default is returned and the tenant's name is not consulted. With
// an id, the tenant's name wins, and the id itself is printed only when that name is empty.
std::string certificateOrganisation() {
  auto auth = sl().get<services::AuthService>();
  const auto& companyId = auth->companyId();
  if (!companyId || companyId->empty()) return "Quorlen Corp";
  // The company's name as its tenant gives it; the id is internal.
  const std::string& name = auth->configNotifier().value().appName();
  return name.empty() ? *companyId : name;
}

// Day, month and year of the time as the backend wrote it (UTC), never moved
// into the local time zone.
std::string certificateDate(DateTime time) {
  // Rounds down to the start of the day, also for times before 1970: one hour before the epoch
  // gives 31/12/1969, where a cast that cuts towards zero would give 01/01/1970. A time of 23:30
  // on 5 March 2024 gives 05/03/2024.
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(time)};
  auto twoDigits = [](unsigned value) { return (value < 10 ? "0" : "") + std::to_string(value); };
  return twoDigits(unsigned(date.day())) + "/" + twoDigits(unsigned(date.month())) + "/" +
         std::to_string(int(date.year()));
}

}  // namespace

// The QR code is encoded from the member certificateHash_, because the parameter of nearly the
// same name has already been moved from. Members are initialised in the order of their
// declaration, so qrCode_ must stay declared after certificateHash_.
PoaCertificateScreen::PoaCertificateScreen(bool isCompliance, std::string tagName, std::string certificateHash,
                                           DateTime issueDate, std::optional<std::string> certificateId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      isCompliance_(isCompliance),
      tagName_(std::move(tagName)),
      certificateHash_(std::move(certificateHash)),
      issueDate_(issueDate),
      certificateId_(std::move(certificateId)),
      qrCode_(QrCode::encode(validationAddress(certificateHash_))) {
  ui::addWidgetCss(*this, "box { background-color: #121212; }");

  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  bar->set_margin_start(8);
  bar->set_margin_end(8);
  bar->set_margin_top(8);
  bar->set_margin_bottom(8);
  closeButton_ = Gtk::make_managed<Gtk::Button>();
  closeButton_->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  closeButton_->set_relief(Gtk::RELIEF_NONE);
  closeButton_->set_tooltip_text("Fechar");
  closeButton_->get_accessible()->set_name("Fechar");
  closeButton_->signal_clicked().connect(lifetime_.wrap([this] {
    // Outside a navigator there is nothing to pop and the click does nothing.
    if (ui::Navigator* navigator = ui::Navigator::of(*this)) navigator->pop();
  }));
  ui::Navigator::markBackControl(*closeButton_);
  bar->pack_start(*closeButton_, Gtk::PACK_SHRINK);
  auto* title = certificateLabel(isCompliance_ ? "Certificado de Compliance" : "Certificado de Conclusão",
                                 "color: white; font-weight: bold; font-size: 14pt;");
  // As the centre widget, the title is centred on the whole bar and not on the space left beside
  // the close button.
  bar->set_center_widget(*title);
  pack_start(*bar, Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // The page never scrolls sideways, so the content's minimum width becomes the page's; the labels
  // have to wrap to keep it small.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 24);
  column->set_margin_top(16);
  column->set_margin_bottom(24);
  column->set_margin_start(16);
  column->set_margin_end(16);

  // Also sets qrTile_ and validationLink_, and reads qrCode_, so it can run only once the members
  // are initialised.
  Gtk::Widget* card = buildCard();
  column->pack_start(*card, Gtk::PACK_SHRINK);
  ui::EntranceAnimation::play(*card, {ui::EntranceAnimation::Effect::ZoomIn, 600ms});

  downloadButton_ = Gtk::make_managed<Gtk::Button>();
  auto* face = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  face->set_halign(Gtk::ALIGN_CENTER);
  face->pack_start(*certificateIcon("folder-download-symbolic", 20, "black"), Gtk::PACK_SHRINK);
  face->pack_start(*certificateLabel("Baixar Certificado PDF", "color: black; font-weight: bold;"), Gtk::PACK_SHRINK);
  downloadButton_->add(*face);
  downloadButton_->set_size_request(250, 52);
  downloadButton_->set_halign(Gtk::ALIGN_CENTER);
  // The button's child is a box with an icon and a label, so the name for assistive technology is
  // set by hand.
  downloadButton_->get_accessible()->set_name("Baixar Certificado PDF");
  ui::addWidgetCss(*downloadButton_, std::string("button { background-image: none; border-radius: 12px; "
                                                 "background-color: ") +
                                         kCertificateGold + "; }");
  // The request belongs to the page's scope and ends with it. Each click spawns a task;
  // downloadPdf itself turns away the surplus ones.
  downloadButton_->signal_clicked().connect(lifetime_.wrap([this] { tasks_.spawn(downloadPdf()); }));
  column->pack_start(*downloadButton_, Gtk::PACK_SHRINK);
  ui::EntranceAnimation::play(*downloadButton_, {ui::EntranceAnimation::Effect::SlideUp, 800ms, 300ms});

  scroller->add(*column);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  // GTK 3 widgets start hidden, so this has to follow the last pack_start.
  show_all();
}

// Used for both the QR code, once at construction, and the link, at each click, so the two are
// built by the same rule. Slashes at the end of the configured origin are dropped, since the path
// brings its own: an origin ending in "//" still gives a single slash before "api".
std::string PoaCertificateScreen::validationAddress(const std::string& certificateHash) {
  std::string origin = AppSettings::current().certificateValidationUrl;
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin + "/api/b2b/compliance/validate/" + http::Url::encodeSegment(certificateHash);
}

// Builds the card from top to bottom; the order of the pack_start calls is the order on screen.
// isCompliance_ changes only the wording, not the structure. The widgets are managed, so the
// returned card belongs to the container it is packed into.
Gtk::Widget* PoaCertificateScreen::buildCard() {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  card->set_halign(Gtk::ALIGN_CENTER);
  ui::addWidgetCss(*card, std::string("box { background-color: #1E1E1E; border-radius: 16px; border: 3px solid ") +
                              kCertificateGold + "; padding: 24px; }");
  // The outer box draws the frame and background, while this one keeps the content away from the
  // border by its margins.
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  inner->set_margin_start(24);
  inner->set_margin_end(24);
  inner->set_margin_top(24);
  inner->set_margin_bottom(24);
  card->pack_start(*inner, Gtk::PACK_SHRINK);

  const std::string gold = std::string("color: ") + kCertificateGold + ";";
  inner->pack_start(*certificateIcon("starred-symbolic", 64, kCertificateGold), Gtk::PACK_SHRINK);
  inner->pack_start(*certificateLabel(isCompliance_ ? "CERTIFICADO DE CONFORMIDADE" : "CERTIFICADO DE CONCLUSÃO",
                                      gold + " font-weight: bold; font-size: 16pt; letter-spacing: 2px;"),
                    Gtk::PACK_SHRINK);
  inner->pack_start(*certificateLabel(isCompliance_ ? "PROOF OF ATTENTION (PoA)" : "FORMAÇÃO PROFISSIONAL CORPORATIVA",
                                      "color: #BDBDBD; font-size: 9pt; letter-spacing: 1px;"),
                    Gtk::PACK_SHRINK);
  inner->pack_start(*certificateLabel("Certificamos que o colaborador", "color: #E0E0E0;"), Gtk::PACK_SHRINK);
  inner->pack_start(*certificateLabel(certificateHolder(), "color: white; font-weight: bold; font-size: 20pt;"),
                    Gtk::PACK_SHRINK);
  inner->pack_start(
      *certificateLabel(isCompliance_ ? "assistiu integralmente e respondeu com sucesso a todos os testes de presença "
                                        "ativa no treinamento de compliance:"
                                      : "concluiu com êxito todos os módulos e avaliações do treinamento corporativo:",
                        "color: #E0E0E0;"),
      Gtk::PACK_SHRINK);
  auto* tag = certificateLabel(tagName_,
                               "color: white; font-weight: bold; font-size: 13pt; padding: 12px;"
                               " background-color: rgba(255, 255, 255, 0.08); border-radius: 8px;");
  inner->pack_start(*tag, Gtk::PACK_SHRINK);

  inner->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), Gtk::PACK_SHRINK);
  auto* facts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  // Both columns get half the width, so the start and end alignments push the date to the left
  // edge and the organisation to the right.
  facts->set_homogeneous(true);
  auto fact = [&](const std::string& heading, const std::string& value, Gtk::Align align) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    auto* top = certificateLabel(heading, "color: #9E9E9E; font-size: 8pt; font-weight: bold;");
    auto* bottom = certificateLabel(value, "color: white; font-weight: bold;");
    top->set_halign(align);
    bottom->set_halign(align);
    box->pack_start(*top, Gtk::PACK_SHRINK);
    box->pack_start(*bottom, Gtk::PACK_SHRINK);
    facts->pack_start(*box, Gtk::PACK_EXPAND_WIDGET);
  };
  fact("DATA DE CONCLUSÃO", certificateDate(issueDate_), Gtk::ALIGN_START);
  fact("ORGANIZAÇÃO", certificateOrganisation(), Gtk::ALIGN_END);
  inner->pack_start(*facts, Gtk::PACK_SHRINK);

  inner->pack_start(*certificateLabel("HASH DE VERIFICAÇÃO", "color: #9E9E9E; font-size: 8pt; font-weight: bold;"),
                    Gtk::PACK_SHRINK);
  inner->pack_start(*certificateLabel(certificateHash_, gold + " font-family: monospace; font-size: 9pt;"),
                    Gtk::PACK_SHRINK);

  inner->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), Gtk::PACK_SHRINK);
  inner->pack_start(*buildQrTile(), Gtk::PACK_SHRINK);
  inner->pack_start(*certificateLabel("Aponte a câmera para validação pública", "color: #BDBDBD; font-size: 9pt;"),
                    Gtk::PACK_SHRINK);

  validationLink_ = Gtk::make_managed<Gtk::Button>();
  validationLink_->set_relief(Gtk::RELIEF_NONE);
  validationLink_->set_halign(Gtk::ALIGN_CENTER);
  auto* linkFace = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  linkFace->pack_start(*certificateIcon("emblem-ok-symbolic", 16, "#69F0AE"), Gtk::PACK_SHRINK);
  linkFace->pack_start(*certificateLabel("Validar Registro Online", "color: #69F0AE; text-decoration: underline;"),
                       Gtk::PACK_SHRINK);
  validationLink_->add(*linkFace);
  validationLink_->get_accessible()->set_name("Validar Registro Online");
  validationLink_->signal_clicked().connect(lifetime_.wrap([this] { openValidationPage(); }));
  inner->pack_start(*validationLink_, Gtk::PACK_SHRINK);
  return card;
}

// When the address could not be encoded, a grid icon on white takes the place of the code, and the
// rest of the card stays the same.
Gtk::Widget* PoaCertificateScreen::buildQrTile() {
  if (!qrCode_) {
    auto* icon = certificateIcon("view-grid-symbolic", kCertificateQrSide, "black");
    ui::addWidgetCss(*icon, "image { color: black; background-color: white; border-radius: 8px; }");
    qrTile_ = icon;
  } else {
    auto* area = Gtk::make_managed<Gtk::DrawingArea>();
    // Runs at every redraw and dereferences qrCode_ without a test, so qrCode_ must stay set once
    // this branch was taken. Returning true stops further draw handling.
    area->signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
      qrCode_->draw(cr, kCertificateQrSide);
      return true;
    });
    qrTile_ = area;
  }
  // A drawing area asks for almost no space by itself; without this request the code would not be
  // visible.
  qrTile_->set_size_request(kCertificateQrSide, kCertificateQrSide);
  qrTile_->set_halign(Gtk::ALIGN_CENTER);
  qrTile_->get_accessible()->set_name("Código QR de validação pública");
  return qrTile_;
}

void PoaCertificateScreen::openValidationPage() {
  // A missing launcher, like an address it cannot open, ends the click without a message.
  if (!sl().isRegistered<services::UrlLauncher>()) return;
  std::shared_ptr<services::UrlLauncher> launcher = sl().get<services::UrlLauncher>();
  std::string address = validationAddress(certificateHash_);
  if (!launcher->canLaunch(address)) return;
  // Keeps the launcher alive for the hand-off, whatever happens to the page.
  auto launch = [](std::shared_ptr<services::UrlLauncher> keep, std::string url) -> async::Task<void> {
    // The launcher and the address are parameters because the coroutine frame keeps those until it
    // ends. Captures would live in the lambda object, which is gone once openValidationPage
    // returns.
    co_await keep->launch(std::move(url));
  };
  tasks_.spawn(launch(std::move(launcher), std::move(address)));
}

// Reads the page itself, so a caller coming back from a wait must first test its lifetime token. A
// page that lives but is not shown drops the message.
void PoaCertificateScreen::say(std::string text, std::optional<ui::Color> background) {
  if (!ui::WidgetLifetime::pageShown(*this)) return;
  ui::SnackBar::show(*this, std::move(text), background, 4000ms);
}

// Ends the download when the task holding it finishes, if the page lives.
struct PoaCertificateScreen::DownloadEnd {
  // Null once the download was handed on; the destructor then leaves downloading_ as it is.
  PoaCertificateScreen* page;
  async::LifetimeToken::Weak alive;
  ~DownloadEnd() {
    // The destructor runs on every way out of the coroutine, including an exception or the
    // destruction of its frame. The token is tested first because the page may be gone by then.
    if (page && alive.alive()) page->downloading_ = false;
  }
};

async::Task<void> PoaCertificateScreen::downloadPdf() {
  if (!certificateId_) {
    say("Download de PDF disponível apenas para certificados persistidos.", std::nullopt);
    co_return;
  }
  // One download at a time: repeated clicks would open a save dialog each.
  if (downloading_) co_return;
  downloading_ = true;
  // Taken before the first wait and kept in the coroutine's frame, so it can be tested afterwards
  // without touching the page.
  async::LifetimeToken::Weak alive = lifetime_.weak();
  DownloadEnd done{this, alive};
  std::string failure;
  try {
    auto api = sl().get<services::ApiService>();
    const auto& user = sl().get<services::AuthService>()->currentUser();
    // Without a signed-in user the request is still sent, with no token handed to getHeaders.
    std::optional<std::string> token = user ? user->token() : std::nullopt;
    http::Request request(
        "GET", api->baseUrl() + "/api/b2b/certificates/" + http::Url::encodeSegment(*certificateId_) + "/download");
    request.headers = api->getHeaders(token);
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    // A closed page asks nothing more of the user.
    if (!alive.alive() || !ui::WidgetLifetime::pageShown(*this)) co_return;
    // Other statuses are reported by number, for example "Status 404", and return here, so the
    // general message at the end does not appear as well.
    if (reply.status() != 200) {
      say("Erro ao baixar certificado (Status " + std::to_string(reply.status()) + ")", ui::colors::red);
      co_return;
    }
    // An error page or a proxy's notice answered with 200 is no certificate.
    if (!reply.body().starts_with("%PDF-")) throw std::runtime_error("o servidor não enviou um PDF.");
    // The save takes the download over and outlives this task: the page's
    // scope would close the dialog with the page.
    done.page = nullptr;
    // savePdf sets up its own DownloadEnd, so downloading_ stays true through the dialog and the
    // write, and a click in that time opens no second dialog.
    async::detach(savePdf(this, alive, reply.body(), CertificateFileName::forTitle(tagName_)));
    co_return;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // Reached only through the catch above; each other way out has already returned.
  if (alive.alive()) say("Erro ao baixar PDF: " + failure, ui::colors::red);
}

// Takes the page as a pointer beside its token, since it may outlive the page: the pointer may be
// followed only while the token is alive. Bytes and name come by value, so they do not depend on
// the finished request.
async::Task<void> PoaCertificateScreen::savePdf(PoaCertificateScreen* page, async::LifetimeToken::Weak alive,
                                                std::string bytes, std::string suggestedName) {
  DownloadEnd done{page, alive};
  std::string failure;
  try {
    // Thrown into this function's own catch, so that the user is told why nothing was saved.
    if (!sl().isRegistered<services::FileChooser>()) throw std::runtime_error("nenhuma janela de salvar disponível");
    std::shared_ptr<services::FileChooser> chooser = sl().get<services::FileChooser>();
    services::SaveFileOptions options;
    options.title = "Salvar Certificado PDF";
    options.suggestedName = std::move(suggestedName);
    options.filters.push_back({"PDF", {"*.pdf"}, {"application/pdf"}});
    std::optional<std::filesystem::path> path = co_await chooser->saveFile(std::move(options));
    // The user cancelled the dialog: no message, and the guard makes the button usable again.
    if (!path) co_return;
    // The place was chosen: the file is written even if the page has gone.
    // Off the UI loop, in one step: a failed write leaves no part of the
    // file behind.
    auto write = [bytes = std::move(bytes), target = *path] { storage::AtomicFile::write(target, bytes, 0644); };
    co_await async::offload(std::move(write));
    // The file is in place at this point; without a page there is just nobody to tell.
    if (!alive.alive()) co_return;
    page->say("Certificado baixado com sucesso!", ui::colors::green);
    co_return;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (alive.alive()) page->say("Erro ao baixar PDF: " + failure, ui::colors::red);
}

}  // namespace quorlen::app
