/*
 * Builds the publishing page and drives a video from the file dialog to the saved entry. A pick is
 * kept in picked_ and starts a preview on the shared player, whose captured frame lands in
 * thumbnail_; uploadVideo copies both, with the entries' text, into a Form and starts a detached
 * Run. The run checks the title, sends the thumbnail and the video, then saves, reaching back to
 * the page only through its lifetime token. Picking and previewing belong to the page and end with
 * it, while a run carries on. uploading_ keeps a second run from starting, and token_ links the
 * cancel button to the current one.
 */
#include "app/creation/upload_screen.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <atkmm/object.h>
#include <glibmm/ustring.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "app/account/profile_provider.h"
#include "app/core/controls/player_control_names.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/models/app_config.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/storage_service.h"
#include "app/core/services/video_service.h"
#include "app/creation/batch_upload_screen.h"
#include "app/creation/preview_frame.h"
#include "app/feed/video_preload_service.h"
#include "platform/log/log.h"
#include "platform/media/video_surface.h"
#include "platform/services/file_chooser.h"
#include "platform/text/percentage.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/route.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

// The figure in this text must agree with the size test in runPick.
constexpr const char* kSizeLimitText =
    "O limite de upload é de 100MB por vídeo. Caso precise aumentar este limite, entre em contato com o "
    "administrador.";
constexpr const char* kCancelledText = "Envio cancelado.";
constexpr const char* kNoUrlText = "Falha ao obter URL do vídeo";
constexpr const char* kSaveFailedText = "Falha ao salvar no servidor";

// In GTK 3 a provider added to one style context styles that widget alone, not its children, so
// each styled widget gets its own. The priority of one above APPLICATION lets these rules win over
// the application's style sheet.
void styleUploadWidget(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

void nameUploadControl(Gtk::Widget& widget, const std::string& name) { widget.get_accessible()->set_name(name); }

// Replaces in place and resumes the search behind the inserted text, so a replacement containing
// the searched text is not replaced again. The searched text must not be empty: it would be found
// at every position and the loop would not end.
void replaceEvery(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The four messages of a run, in the page's language; the page's own texts
// when the view tree has no localizations.
struct UploadMessages {
  std::string noVideo;
  std::string emptyTitle;
  std::string titleTaken;
  std::string published;

  static UploadMessages of(const Gtk::Widget& page) {
    if (const AppLocalizations* l10n = AppLocalizations::of(page)) {
      return {l10n->uploadNoVideo(), l10n->uploadEmptyTitle(), l10n->uploadTitleTaken(), l10n->uploadPublished()};
    }
    return {"Por favor, selecione um vídeo primeiro.", "Por favor, insira um título para o vídeo.",
            "Título já existente.", "Vídeo publicado com sucesso!"};
  }
};

// Splits at commas, trims each piece and drops the empty ones. For "a, ,b" the pieces are "a", " "
// and "b", and the result is {"a", "b"}. Duplicates are kept.
std::vector<std::string> splitTags(const std::string& text) {
  std::vector<std::string> tags;
  size_t from = 0;
  // The bound includes size() so that a text ending in a comma, or an empty one, yields a last
  // empty piece, for which substr is still valid. After the last piece from is size() + 1 and the
  // loop ends.
  while (from <= text.size()) {
    const size_t comma = std::min(text.find(',', from), text.size());
    std::string tag = text::trimBlanks(text.substr(from, comma - from));
    if (!tag.empty()) tags.push_back(std::move(tag));
    from = comma + 1;
  }
  return tags;
}

// Uses at most the first two allowed tags as examples: {"Humor", "Gaming", "Esporte"} gives "Tags
// (ex: humor, gaming)".
std::string tagsLabelFor(const AppConfig& config) {
  const auto& allowed = config.allowedTags();
  if (allowed.empty()) return "Tags (ex: humor, gaming)";
  std::string examples;
  for (size_t i = 0; i < allowed.size() && i < 2; ++i) {
    if (i > 0) examples += ", ";
    examples += allowed[i];
  }
  // Lowercased as a Glib::ustring, which works on UTF-8 characters, so accented letters are
  // lowered too.
  return "Tags (ex: " + Glib::ustring(examples).lowercase().raw() + ")";
}

// Removes the marker wherever it occurs, not just at the front, so nested messages lose every copy
// before they are shown.
std::string withoutExceptionPrefix(std::string text) {
  replaceEvery(text, "Exception: ", "");
  return text;
}

}  // namespace

// What a run sends, copied from the form when it starts: edits made while it
// runs belong to the next run.
struct UploadScreen::Form {
  PickedFile file;
  std::string title;
  std::string tags;
  std::string buyLink;
  // JPEG bytes of the preview's frame; unset when no frame was captured by the time of publishing,
  // and the run then skips the thumbnail upload.
  std::optional<std::string> thumbnail;
  UploadMessages messages;
};

// One publishing run. It owns what it uses and runs detached; the page is
// touched only while its lifetime token lives and it is still on its
// navigator.
class UploadScreen::Run {
 public:
  // Checks the title, hands over to publish and turns whatever either throws into a message on the
  // page. The arguments are taken by value because the coroutine is detached and outlives its
  // caller; page is a bare pointer that may dangle after any await.
  static async::Task<void> start(UploadScreen* page, async::LifetimeToken::Weak alive, Form form,
                                 std::shared_ptr<services::CancellationToken> token) {
    // The token is tested first: page may only be dereferenced once it is known to be alive.
    auto shown = [page, alive] { return alive.alive() && page->isShown(); };
    // Both services are held by shared_ptr in the coroutine frame, so they last until the run ends
    // even if the page goes first.
    std::shared_ptr<services::VideoService> videos = sl().get<services::VideoService>();
    std::shared_ptr<services::StorageService> storage = sl().get<services::StorageService>();
    try {
      auto checking = videos->checkTitleAvailability(form.title);
      const bool available = co_await checking;
      if (!available) {
        if (shown()) {
          ui::SnackBar::show(*page, form.messages.titleTaken, ui::colors::red);
          page->setUploading(false);
        }
      } else {
        auto publishing = publish(page, alive, std::move(form), token, videos, storage);
        co_await publishing;
      }
    } catch (const std::exception& error) {
      if (shown()) {
        page->setUploading(false);
        // The token decides, not the exception: a cancelled transfer may fail with any text, and
        // the user should read that it was cancelled rather than a transport error.
        if (token->isCancelled()) {
          ui::SnackBar::show(*page, kCancelledText, ui::colors::orange);
        } else {
          ui::SnackBar::show(*page, withoutExceptionPrefix(error.what()), ui::colors::red);
        }
      }
    }
    // Reached on every path, also after publish has closed the page, hence the new liveness test.
    // The token is cleared only while it is still this run's, so the cancel button never loses one
    // belonging to another run.
    if (alive.alive()) {
      if (page->token_ == token) page->token_.reset();
      if (page->isShown()) page->setUploading(false);
    }
  }

 private:
  // Sends the thumbnail, then the video, then saves the entry that refers to both. The order
  // matters because saving needs the addresses the uploads return. Failures that must stop the run
  // are thrown for start to report.
  static async::Task<void> publish(UploadScreen* page, async::LifetimeToken::Weak alive, Form form,
                                   std::shared_ptr<services::CancellationToken> token,
                                   std::shared_ptr<services::VideoService> videos,
                                   std::shared_ptr<services::StorageService> storage) {
    auto shown = [page, alive] { return alive.alive() && page->isShown(); };
    std::optional<std::string> thumbnailUrl;
    if (form.thumbnail) {
      // The storage name follows the video's: "clip.mp4" becomes "thumb_clip.jpg".
      std::string name = "thumb_" + form.file.name;
      replaceEvery(name, ".mp4", ".jpg");
      try {
        auto sending = storage->uploadBytesWithProgress(
            std::move(*form.thumbnail), std::move(name), "image/jpeg", "thumbnails", [](double) {}, "image");
        services::StorageService::UploadResult sent = co_await sending;
        thumbnailUrl = sent["url"];
      } catch (const std::exception& error) {
        // A lost thumbnail does not stop the run; thumbnailUrl stays unset and the video is
        // published without one.
        log::warning(std::string("Erro ao fazer upload da miniatura: ") + error.what());
      }
    }

    services::StorageService::Progress onProgress = [page, alive](double fraction) {
      // The transfer can outlast the page, so a late report is dropped instead of writing to
      // destroyed widgets.
      if (alive.alive()) page->setProgress(fraction);
    };
    auto uploading = storage->uploadWithProgress(form.file.path, std::move(onProgress), token);
    services::StorageService::UploadResult video = co_await uploading;
    auto url = video.find("url");
    auto publicId = video.find("public_id");
    // A missing address and an empty one both count as failure, since the entry saved below would
    // point at nothing.
    if (url == video.end() || url->second.empty()) throw std::runtime_error(kNoUrlText);
    if (publicId == video.end()) throw std::runtime_error("Resposta do envio sem public_id");
    // A cancel that came after the transfer ended still keeps the video
    // unpublished.
    if (token->isCancelled()) throw std::runtime_error(kCancelledText);

    std::vector<std::string> tags = splitTags(form.tags);
    std::optional<std::string> buyLink;
    // An empty entry is passed on as no link at all rather than as an empty link.
    if (!form.buyLink.empty()) buyLink = form.buyLink;
    auto saving = videos->uploadVideo(publicId->second, std::move(buyLink), std::move(tags), std::move(thumbnailUrl),
                                      form.title, url->second);
    const bool saved = co_await saving;
    // From here on there are only messages and navigation, which need the page; without it the run
    // ends quietly, whatever the save answered.
    if (!shown()) co_return;
    if (!saved) throw std::runtime_error(kSaveFailedText);
    ui::SnackBar::show(*page, form.messages.published);
    if (auto* profile = ui::StateScope::maybeRead<ProfileProvider>(*page)) {
      const AppConfig& config = sl().get<services::AuthService>()->configNotifier().value();
      // Detached because the page is about to close and must not wait for the profile to reload.
      async::detach(profile->loadProfile(std::nullopt, config.businessModel() == AppBusinessModel::b2b));
    }
    // The page's state is settled before navigating, since the pop may destroy the page; nothing
    // below it touches page again.
    page->uploading_ = false;
    if (page->token_ == token) page->token_.reset();
    ui::Route* route = ui::Route::of(*page);
    ui::Navigator* navigator = route ? route->navigator() : nullptr;
    if (!navigator) co_return;
    // Closes whatever lies above this page first, such as a dialog, so that the pop removes this
    // page's route and its result of true comes from this page.
    navigator->popUntil([route](const ui::Route& top) { return &top == route; });
    navigator->pop(true);
  }
};

UploadScreen::UploadScreen(async::Clock& clock) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), clock_(clock) {
  get_style_context()->add_class("page");
  get_style_context()->add_class("upload-screen");
  buildAppBar();
  buildCard();
  try {
    player_ = sl().get<services::VideoPreloadService>()->createVideoPlayer();
  } catch (const std::exception& error) {
    // The page still publishes; only the preview and its thumbnail are lost.
    log::warning(std::string("Erro ao abrir preview: ") + error.what());
  }
  if (player_) surface_->setPlayer(player_);
  followConfig();
  // Must come before showPicked and setUploading: a GtkStack does not switch by name to a child
  // that is not visible yet.
  show_all();
  infoBox_.hide();
  showPicked();
  setUploading(false);
}

// Ends what uses the player before the player itself: the pick, then the preview, then the
// surface's hold on it. A running publication is not stopped here; it finds out through the
// lifetime token. Exceptions are caught because one leaving a destructor would terminate the
// program.
UploadScreen::~UploadScreen() {
  tasks_.cancelAll();
  preview_.reset();
  if (!player_) return;
  try {
    if (surface_) surface_->setPlayer(nullptr);
    player_->dispose();
  } catch (const std::exception& error) {
    log::warning(std::string("Erro ao descartar player: ") + error.what());
  }
}

void UploadScreen::buildAppBar() {
  backIcon_.set_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back_.set_image(backIcon_);
  ui::Navigator::markBackControl(back_);
  back_.set_relief(Gtk::RELIEF_NONE);
  LocalizationScope::applyTexts(back_, [this](const AppLocalizations& l10n) {
    nameUploadControl(back_, l10n.controlBack());
    back_.set_tooltip_text(l10n.controlBack());
  });
  back_.signal_clicked().connect([this] {
    if (ui::Route* route = ui::Route::of(*this)) route->leave();
  });
  title_.set_text("Publicar Novo Vídeo");
  title_.set_xalign(0);
  ui::ShortenedText::ellipsize(title_);
  styleUploadWidget(title_, "label { font-weight: bold; font-size: larger; }");
  batchIcon_.set_from_icon_name("video-x-generic-symbolic", Gtk::ICON_SIZE_BUTTON);
  batch_.set_image(batchIcon_);
  batch_.set_relief(Gtk::RELIEF_NONE);
  nameUploadControl(batch_, "Upload em Lote");
  batch_.set_tooltip_text("Upload em Lote");
  batch_.signal_clicked().connect([this] { openBatchUpload(); });
  appBar_.set_margin_start(4);
  appBar_.set_margin_end(8);
  appBar_.set_margin_top(4);
  appBar_.set_margin_bottom(4);
  appBar_.pack_start(back_, Gtk::PACK_SHRINK);
  appBar_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  appBar_.pack_start(batch_, Gtk::PACK_SHRINK);
  pack_start(appBar_, Gtk::PACK_SHRINK);
}

// Packs a caption above its entry. The same text serves as the entry's accessible name, and the
// mnemonic link ties the two together for assistive tools.
void UploadScreen::addTextField(Gtk::Box& into, Gtk::Box& field, Gtk::Label& caption, Gtk::Entry& entry,
                                const char* label, const char* icon) {
  caption.set_text(label);
  caption.set_xalign(0);
  caption.set_mnemonic_widget(entry);
  caption.get_style_context()->add_class("body-small");
  nameUploadControl(entry, label);
  entry.set_icon_from_icon_name(icon, Gtk::ENTRY_ICON_PRIMARY);
  styleUploadWidget(entry,
                    "entry { background-color: rgba(0, 0, 0, 0.5); border-radius: 8px; padding: 8px; }"
                    "entry:focus { border-color: " +
                        ui::colors::blueAccent.css() + "; }");
  field.pack_start(caption, Gtk::PACK_SHRINK);
  field.pack_start(entry, Gtk::PACK_SHRINK);
  into.pack_start(field, Gtk::PACK_SHRINK);
}

void UploadScreen::buildCard() {
  // The picker area: a tap target until a file is picked, then the preview.
  pickIcon_.set_from_icon_name("video-x-generic-symbolic", Gtk::ICON_SIZE_DIALOG);
  pickIcon_.set_pixel_size(50);
  pickHint_.set_text("Toque para selecionar vídeo");
  pickContent_.set_valign(Gtk::ALIGN_CENTER);
  pickContent_.pack_start(pickIcon_, Gtk::PACK_SHRINK);
  pickContent_.pack_start(pickHint_, Gtk::PACK_SHRINK);
  pickArea_.add(pickContent_);
  pickArea_.set_can_focus(true);
  nameUploadControl(pickArea_, "Toque para selecionar vídeo");
  pickArea_.signal_button_release_event().connect([this](GdkEventButton* event) {
    // Returning false for the other buttons lets the event travel on to other handlers.
    if (event->button != 1) return false;
    pickVideo();
    return true;
  });
  // The area is not a button, so the keys that would press one are handled here; together with the
  // focus set above this makes picking possible without a mouse.
  pickArea_.signal_key_press_event().connect([this](GdkEventKey* event) {
    if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_space && event->keyval != GDK_KEY_KP_Enter) {
      return false;
    }
    pickVideo();
    return true;
  });
  styleUploadWidget(pickArea_, "* { background-color: rgba(255, 255, 255, 0.08); border-radius: 12px; }");
  picker_.add(pickArea_, "pick");

  // Managed, so the container it is added to owns it; surface_ is only a plain pointer for later
  // calls.
  surface_ = Gtk::manage(new media::VideoSurface(clock_));
  nameUploadControl(*surface_, "Pré-visualização do vídeo");
  PlayerControlNames::follow(*surface_);
  styleUploadWidget(previewFrame_, "* { background-color: #000000; }");
  previewFrame_.add(*surface_);
  editIcon_.set_from_icon_name("document-edit-symbolic", Gtk::ICON_SIZE_BUTTON);
  edit_.set_image(editIcon_);
  edit_.set_halign(Gtk::ALIGN_END);
  edit_.set_valign(Gtk::ALIGN_START);
  edit_.set_margin_top(8);
  edit_.set_margin_end(8);
  nameUploadControl(edit_, "Trocar vídeo");
  edit_.set_tooltip_text("Trocar vídeo");
  styleUploadWidget(edit_, "button { border-radius: 9999px; }");
  edit_.signal_clicked().connect([this] { pickVideo(); });
  previewFrame_.add_overlay(edit_);
  picker_.add(previewFrame_, "preview");
  picker_.set_size_request(-1, 200);
  card_.pack_start(picker_, Gtk::PACK_SHRINK);

  fileName_.set_xalign(0);
  ui::ShortenedText::ellipsize(fileName_);
  fileName_.set_single_line_mode(true);
  styleUploadWidget(fileName_, "label { font-weight: bold; }");
  filePath_.set_xalign(0);
  filePath_.set_line_wrap(true);
  filePath_.set_line_wrap_mode(Pango::WRAP_CHAR);
  filePath_.set_lines(2);
  ui::ShortenedText::ellipsize(filePath_);
  filePath_.get_style_context()->add_class("body-small");
  infoBox_.pack_start(fileName_, Gtk::PACK_SHRINK);
  infoBox_.pack_start(filePath_, Gtk::PACK_SHRINK);
  styleUploadWidget(infoBox_, "* { background-color: rgba(255, 255, 255, 0.05); border-radius: 8px; padding: 8px; }");
  infoBox_.set_no_show_all(true);
  card_.pack_start(infoBox_, Gtk::PACK_SHRINK);

  addTextField(card_, titleBox_, titleCaption_, titleEntry_, "Título do Vídeo", "insert-text-symbolic");
  // This label is only a starting text; followConfig replaces it with examples from the tenant's
  // tags.
  addTextField(card_, tagsBox_, tagsCaption_, tagsEntry_, "Tags (ex: humor, gaming)", "bookmark-new-symbolic");
  addTextField(card_, buyLinkBox_, buyLinkCaption_, buyLinkEntry_, "Link de Compra (URL)", "emblem-shared-symbolic");
  buyLinkBox_.set_no_show_all(true);

  publish_.set_label("Publicar Vídeo");
  publish_.get_style_context()->add_class("filled");
  publish_.signal_clicked().connect([this] { uploadVideo(); });
  action_.add(publish_, "publish");
  progressBar_.set_size_request(-1, 8);
  nameUploadControl(progressBar_, "Progresso do envio");
  progressText_.set_xalign(0.5);
  cancel_.set_label("Cancelar Envio");
  cancel_.signal_clicked().connect([this] {
    // Only asks for the stop. The progress view stays until the run notices and ends through its
    // own error path. token_ is null when no run is active.
    if (token_) token_->cancel();
  });
  progressBox_.pack_start(progressBar_, Gtk::PACK_SHRINK);
  progressBox_.pack_start(progressText_, Gtk::PACK_SHRINK);
  progressBox_.pack_start(cancel_, Gtk::PACK_SHRINK);
  action_.add(progressBox_, "progress");
  card_.pack_start(action_, Gtk::PACK_SHRINK);

  card_.set_margin_top(16);
  card_.set_margin_bottom(24);
  card_.set_margin_start(16);
  card_.set_margin_end(16);
  card_.set_halign(Gtk::ALIGN_CENTER);
  // This is a minimum width, so in a narrower window the scroller offers a horizontal bar instead
  // of squeezing the form.
  card_.set_size_request(568, -1);
  card_.get_style_context()->add_class("card");
  scroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  scroller_.add(card_);
  scroller_.set_vexpand(true);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
}

// Keeps the texts and fields that depend on the tenant's configuration in step with it. The lambda
// holds the hub by shared_ptr, so the configuration can be read for as long as the listener
// exists.
void UploadScreen::followConfig() {
  std::shared_ptr<services::AuthService> hub = sl().get<services::AuthService>();
  auto apply = [this, hub] {
    const AppConfig& config = hub->configNotifier().value();
    const std::string tags = tagsLabelFor(config);
    tagsCaption_.set_text(tags);
    nameUploadControl(tagsEntry_, tags);
    buyLinkBox_.set_visible(config.enableShoppableLink());
    if (config.enableShoppableLink()) buyLinkBox_.show_all();
  };
  // Applied once by hand so the page starts from the current configuration; the listener takes
  // care of later changes.
  apply();
  // The lambda captures this, so it is wrapped in the page's lifetime token before being handed to
  // a notifier that may outlive the page.
  configListener_ = hub->configNotifier().addListener(lifetime_.wrap(apply));
}

void UploadScreen::showPicked() {
  if (!picked_) {
    picker_.set_visible_child("pick");
    infoBox_.hide();
    return;
  }
  picker_.set_visible_child("preview");
  ui::PlainText::set(fileName_, picked_->name);
  ui::PlainText::set(filePath_, picked_->path.string());
  infoBox_.show_all();
}

void UploadScreen::setUploading(bool uploading) {
  uploading_ = uploading;
  action_.set_visible_child(uploading ? "progress" : "publish");
  // Starts a new run at zero; otherwise the bar would open on the fraction the last run reached.
  if (uploading) setProgress(0.0);
}

void UploadScreen::setProgress(double fraction) {
  // Infinite values and NaN are ignored and the bar keeps its last position. NaN has to be caught
  // here because clamp would let it through. Finite values are limited, so 1.2 shows as full.
  if (!std::isfinite(fraction)) return;
  progress_ = std::clamp(fraction, 0.0, 1.0);
  progressBar_.set_fraction(progress_);
  progressText_.set_text("Enviando: " + text::Percentage::text(progress_));
}

bool UploadScreen::isShown() const { return ui::WidgetLifetime::pageShown(*this); }

void UploadScreen::openBatchUpload() {
  auto* navigator = ui::Navigator::of(*this);
  if (!navigator) return;
  ui::RouteSettings settings;
  settings.name = "BatchUploadScreen";
  navigator->push(buildBatchUploadScreen(), std::move(settings));
}

void UploadScreen::pickVideo() {
  if (picking_) return;
  tasks_.spawn(runPick());
}

async::Task<void> UploadScreen::runPick() {
  // The dialog service is optional, so its registration is tested before it is fetched; without it
  // a click is only logged.
  if (!sl().isRegistered<services::FileChooser>()) {
    log::warning("UploadScreen: no file dialog on this system");
    co_return;
  }
  std::shared_ptr<services::FileChooser> chooser = sl().get<services::FileChooser>();
  services::OpenFileOptions options;
  options.title = "Selecionar vídeo";
  services::FileFilter videos;
  videos.name = "Vídeos";
  videos.mimeTypes = {"video/*"};
  options.filters.push_back(std::move(videos));
  // Set only after the early return above, which would otherwise leave it set and block every
  // later pick.
  picking_ = true;
  std::optional<std::filesystem::path> chosen;
  try {
    chosen = co_await chooser->openFile(std::move(options));
  } catch (const std::exception& error) {
    log::warning(std::string("UploadScreen: the file dialog failed: ") + error.what());
  }
  // Cleared before any of the exits below, so the next click can open the dialog again. A dialog
  // that failed leaves chosen empty and is treated like one that was dismissed.
  picking_ = false;
  if (!chosen || !isShown()) co_return;

  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(*chosen, ec);
  if (ec) {
    log::warning("UploadScreen: cannot read the size of the picked file: " + ec.message());
    co_return;
  }
  // Divided as a double so that fractions count: 104857600 bytes give exactly 100.0 and pass, one
  // byte more is refused. Integer division would let almost another mebibyte through.
  if (static_cast<double>(size) / 1048576.0 > 100.0) {
    ui::SnackBar::show(*this, kSizeLimitText, ui::colors::redAccent, std::chrono::seconds(4));
    co_return;
  }
  picked_ = PickedFile{*chosen, chosen->filename().string(), size};
  // The old frame belongs to the previous file. If it stayed, publishing before the new preview
  // delivers would send the wrong picture.
  thumbnail_.reset();
  showPicked();
  // Dropped before runPreview is called, because emplace evaluates its argument while the optional
  // still holds the old task, and both would then share the one player and the previewRunning_
  // flag.
  preview_.reset();
  preview_.emplace(runPreview(*chosen));
}

async::Task<void> UploadScreen::runPreview(std::filesystem::path path) {
  previewRunning_ = true;
  // Clears the flag on every way out, including a coroutine frame destroyed while suspended, which
  // no statement at the end of the function would cover.
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{previewRunning_};
  log::info("🎬 Abrindo vídeo para preview: " + PreviewFrame::mediaAddress(path.string()));
  try {
    if (!player_) throw std::runtime_error("no media player");
    auto showing = PreviewFrame::show(player_, std::move(path), PreviewFrame::kPublishingPlay, clock_);
    PreviewFrame::Outcome outcome = co_await showing;
    // A failed capture is separate from a failed preview: it costs only the thumbnail, and
    // thumbnail_ stays empty after the reset in runPick.
    if (outcome.captureError) {
      log::warning("Erro ao capturar screenshot para miniatura: " + *outcome.captureError);
    } else if (outcome.jpeg && isShown()) {
      // Built from the iterator range, so zero bytes inside the JPEG are kept; the string is a
      // byte buffer here, not text.
      thumbnail_ = std::string(outcome.jpeg->begin(), outcome.jpeg->end());
    }
  } catch (const std::exception& error) {
    log::warning(std::string("Erro ao abrir preview: ") + error.what());
  }
}

// Validates the form, copies it and starts the run. The video is checked before the title, so a
// blank form gets one message at a time.
void UploadScreen::uploadVideo() {
  if (uploading_) return;
  const UploadMessages messages = UploadMessages::of(*this);
  if (!picked_) {
    ui::SnackBar::show(*this, messages.noVideo);
    return;
  }
  const std::string title = titleEntry_.get_text().raw();
  if (title.empty()) {
    ui::SnackBar::show(*this, messages.emptyTitle);
    return;
  }
  Form form;
  form.file = *picked_;
  form.title = title;
  form.tags = tagsEntry_.get_text().raw();
  form.buyLink = buyLinkEntry_.get_text().raw();
  form.thumbnail = thumbnail_;
  form.messages = messages;

  // Each run gets a token of its own, shared between the cancel button and the run, so cancelling
  // one run cannot affect the next.
  auto token = std::make_shared<services::CancellationToken>();
  token_ = token;
  // Done before the run starts: a second click is already turned away, and a run that ends at once
  // has its setUploading(false) come last.
  setUploading(true);
  // Not in the page's task scope: closing the page must not stop a transfer
  // or a save already under way.
  async::detach(Run::start(this, lifetime_.weak(), std::move(form), std::move(token)));
}

}  // namespace quorlen::app
