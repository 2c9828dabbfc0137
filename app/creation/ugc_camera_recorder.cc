/*
 * Implements a page that yields one video, recorded with the camera or picked from disk, and
 * submits it with a title, description and tags. Both sources end alike: pickedFile_ is set, the
 * old thumbnail dropped, refresh shows the player, and preview plays the file and takes a frame
 * from it. refresh derives the visible part of the preview from isRecording_, pickedFile_ and
 * isCameraInitialized_, so a change to these must be followed by a call to it. Camera work and
 * picking run in tasks_ and end with the page, while the upload is detached and can outlive it.
 */
#include "app/creation/ugc_camera_recorder.h"

#include <cmath>
#include <exception>
#include <system_error>
#include <utility>

#include <atkmm/object.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/layout.h>

#include "app/core/controls/player_control_names.h"
#include "app/core/controls/text_field_margins.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/locator/service_locator.h"
#include "app/creation/preview_frame.h"
#include "app/creation/ugc_provider.h"
#include "platform/log/log.h"
#include "platform/text/percentage.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/route.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

constexpr int kPreviewHeight = 240;
// Child names in the preview stack: buildPreviewArea adds the pages under them and refresh selects
// by them. Recording and the idle camera share the live page and differ only in the overlay shown.
constexpr const char* kPreviewLive = "live";
constexpr const char* kPreviewStarting = "starting";
constexpr const char* kPreviewPicked = "picked";

// Each call gives the widget a provider of its own, one step above the application's priority so
// that these rules win over the program's style sheet. The rules match that widget alone, not its
// children.
void styleRecorder(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

void nameRecorderControl(Gtk::Widget& widget, const std::string& name) { widget.get_accessible()->set_name(name); }

// The button shows only an icon, so the same text serves as tooltip and accessible name. The
// theme's background image is turned off because it would be painted over the colour.
void iconRecorderButton(Gtk::Button& button, const char* icon, const std::string& name, const ui::Color& color) {
  button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  button.set_tooltip_text(name);
  nameRecorderControl(button, name);
  styleRecorder(button,
                "button { border-radius: 9999px; padding: 14px; color: #FFFFFF; background-image: none; "
                "background-color: " +
                    color.css() + "; }");
}

template <typename T>
std::shared_ptr<T> programService() {
  return sl().isRegistered<T>() ? sl().get<T>() : nullptr;
}

// Fills only the gaps, so a service passed in by the caller is kept. One that is not registered
// stays null, and its users check for that. The clock is not filled in, although the constructor
// dereferences it.
UgcCameraRecorder::Environment withProgramServices(UgcCameraRecorder::Environment environment) {
  if (!environment.players) environment.players = programService<media::MediaPlayerFactory>();
  if (!environment.cameras) environment.cameras = programService<services::CameraService>();
  if (!environment.files) environment.files = programService<services::FileChooser>();
  return environment;
}

// Pads below ten, so second 7 reads "00:07" in the counter and second 42 reads "00:42".
std::string twoDigits(int value) { return value < 10 ? "0" + std::to_string(value) : std::to_string(value); }

}  // namespace

UgcCameraRecorder::UgcCameraRecorder() : UgcCameraRecorder(Environment{}) {}

// A player that cannot be made is logged and leaves player_ null: the page still records, picks
// and submits, but preview returns at once and no thumbnail is taken. The order below matters,
// since buildLayout puts surface_ into the page and so needs it to exist.
UgcCameraRecorder::UgcCameraRecorder(Environment environment)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), environment_(withProgramServices(std::move(environment))) {
  get_style_context()->add_class("page");
  get_style_context()->add_class("ugc-camera-recorder");
  if (environment_.players) {
    try {
      player_ = environment_.players->create();
      async::detach(player_->setVolume(100));
    } catch (const std::exception& e) {
      log::error(std::string("Error creating player: ") + e.what());
    }
  }
  surface_ = std::make_unique<media::VideoSurface>(*environment_.clock);
  PlayerControlNames::follow(*surface_);
  if (player_) surface_->setPlayer(player_);
  buildLayout();
  // The texts follow the language, known once the page is inside the window.
  signal_map().connect([this] {
    applyTexts();
    attachToProvider();
    refreshSubmitArea();
  });
  // show_all passes over the parts marked no-show-all; refresh and refreshSubmitArea set those by
  // the state. refresh runs before the camera task is spawned, so the page opens on the starting
  // view.
  show_all();
  refresh();
  tasks_.spawn(initCamera());
}

// What could call back into the page is stopped first: the ticker, the tasks, then the frame
// signal. Only then is the camera let go, and the surface is destroyed before the player it shows
// is disposed. The submit coroutine is not among the tasks; it tells by its lifetime token that
// the page has gone.
UgcCameraRecorder::~UgcCameraRecorder() {
  recordTicker_.cancel();
  tasks_.cancelAll();
  frameConnection_.disconnect();
  // A recording still running is abandoned with the camera.
  cameraController_.reset();
  surface_.reset();
  if (player_) {
    try {
      player_->dispose();
    } catch (const std::exception& e) {
      log::error(std::string("Error discarding player: ") + e.what());
    }
  }
}

// ---- Layout -------------------------------------------------------------------

void UgcCameraRecorder::buildLayout() {
  close_.set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.signal_clicked().connect([this] { close(); });
  // Escape and Alt+Left close through it too, so the camera is let go.
  ui::Navigator::markBackControl(close_);
  heading_.set_text("Gravar Dica de Campo (UGC)");
  heading_.set_xalign(0);
  ui::ShortenedText::ellipsize(heading_);
  styleRecorder(heading_, "label { font-weight: bold; font-size: larger; }");
  bar_.set_margin_start(4);
  bar_.set_margin_end(8);
  bar_.set_margin_top(4);
  bar_.set_margin_bottom(4);
  bar_.pack_start(close_, Gtk::PACK_SHRINK);
  bar_.pack_start(heading_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(bar_, Gtk::PACK_SHRINK);

  column_.set_margin_start(16);
  column_.set_margin_end(16);
  column_.set_margin_top(8);
  column_.set_margin_bottom(24);
  column_.pack_start(buildPreviewArea(), Gtk::PACK_SHRINK);
  picked_.set_xalign(0);
  picked_.set_line_wrap(true);
  picked_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  picked_.set_no_show_all(true);
  column_.pack_start(picked_, Gtk::PACK_SHRINK);
  column_.pack_start(buildFields(), Gtk::PACK_SHRINK);

  submit_.set_label("Enviar para Moderação");
  submit_.set_image_from_icon_name("mail-send-symbolic", Gtk::ICON_SIZE_BUTTON);
  submit_.set_always_show_image(true);
  submit_.get_style_context()->add_class("filled");
  submit_.set_hexpand(true);
  submit_.set_no_show_all(true);
  submit_.signal_clicked().connect([this] { submitUgc(); });
  column_.pack_start(submit_, Gtk::PACK_SHRINK);
  progressText_.set_xalign(0);
  nameRecorderControl(progress_, "Progresso do envio");
  progressArea_.pack_start(progress_, Gtk::PACK_SHRINK);
  progressArea_.pack_start(progressText_, Gtk::PACK_SHRINK);
  progressArea_.set_no_show_all(true);
  // show_all skips the whole subtree of a no-show-all widget, so the children are shown by hand
  // once; after that, showing or hiding progressArea_ is enough.
  progress_.show();
  progressText_.show();
  column_.pack_start(progressArea_, Gtk::PACK_SHRINK);

  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(column_);
  scroller_.set_vexpand(true);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
}

Gtk::Widget& UgcCameraRecorder::buildPreviewArea() {
  preview_.set_size_request(-1, kPreviewHeight);
  styleRecorder(preview_, "stack { background-color: #000000; border-radius: 16px; color: #FFFFFF; }");

  // Live picture, with the idle camera's buttons or the recording's overlay.
  liveImage_.set_halign(Gtk::ALIGN_CENTER);
  liveImage_.set_valign(Gtk::ALIGN_CENTER);
  live_.add(liveImage_);
  iconRecorderButton(record_, "camera-video-symbolic", "Gravar", ui::colors::red);
  record_.signal_clicked().connect([this] { startRecord(); });
  iconRecorderButton(pick_, "document-open-symbolic", "Escolher Vídeo Existente", ui::colors::blue);
  pick_.signal_clicked().connect([this] { pickVideo(); });
  cameraControls_.set_halign(Gtk::ALIGN_CENTER);
  cameraControls_.set_valign(Gtk::ALIGN_END);
  cameraControls_.set_margin_bottom(16);
  cameraControls_.pack_start(record_, Gtk::PACK_SHRINK);
  cameraControls_.pack_start(pick_, Gtk::PACK_SHRINK);
  cameraControls_.set_no_show_all(true);
  record_.show();
  pick_.show();
  live_.add_overlay(cameraControls_);

  recordingIcon_.set_from_icon_name("media-record-symbolic", Gtk::ICON_SIZE_DIALOG);
  styleRecorder(recordingIcon_, "image { color: " + ui::colors::red.css() + "; }");
  styleRecorder(counter_, "label { font-weight: bold; font-size: x-large; color: #FFFFFF; }");
  maxNote_.set_text("Máximo 60 segundos");
  styleRecorder(maxNote_, "label { color: #FFFFFF; }");
  finish_.set_image_from_icon_name("media-playback-stop-symbolic", Gtk::ICON_SIZE_BUTTON);
  finish_.set_always_show_image(true);
  styleRecorder(finish_,
                "button { color: #FFFFFF; background-image: none; background-color: " + ui::colors::red.css() + "; }");
  finish_.signal_clicked().connect([this] { stopRecord(); });
  finish_.set_halign(Gtk::ALIGN_CENTER);
  recordingHud_.set_halign(Gtk::ALIGN_CENTER);
  recordingHud_.set_valign(Gtk::ALIGN_CENTER);
  recordingHud_.pack_start(recordingIcon_, Gtk::PACK_SHRINK);
  recordingHud_.pack_start(counter_, Gtk::PACK_SHRINK);
  recordingHud_.pack_start(maxNote_, Gtk::PACK_SHRINK);
  recordingHud_.pack_start(finish_, Gtk::PACK_SHRINK);
  recordingHud_.set_no_show_all(true);
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&recordingIcon_, &counter_, &maxNote_, &finish_}) {
    w->show();
  }
  live_.add_overlay(recordingHud_);
  preview_.add(live_, kPreviewLive);

  // Starting camera: also the state of a machine without one.
  spinner_.set_size_request(32, 32);
  starting_.set_halign(Gtk::ALIGN_CENTER);
  starting_.set_valign(Gtk::ALIGN_CENTER);
  starting_.pack_start(spinner_, Gtk::PACK_SHRINK);
  starting_.pack_start(startingText_, Gtk::PACK_SHRINK);
  // A machine without a camera stays on this page, so it carries its own button for picking a
  // file. The label is left empty here and filled by applyTexts, which finds it as a child of this
  // column.
  auto* pickColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* pickIcon = Gtk::make_managed<Gtk::Image>();
  pickIcon->set_from_icon_name("document-open-symbolic", Gtk::ICON_SIZE_DIALOG);
  pickColumn->pack_start(*pickIcon, Gtk::PACK_SHRINK);
  auto* pickText = Gtk::make_managed<Gtk::Label>();
  pickText->set_name("starting-pick-text");
  pickColumn->pack_start(*pickText, Gtk::PACK_SHRINK);
  startingPick_.add(*pickColumn);
  startingPick_.set_relief(Gtk::RELIEF_NONE);
  styleRecorder(startingPick_, "button { color: #FFFFFF; }");
  startingPick_.signal_clicked().connect([this] { pickVideo(); });
  starting_.pack_start(startingPick_, Gtk::PACK_SHRINK);
  preview_.add(starting_, kPreviewStarting);

  pickedArea_.add(*surface_);
  iconRecorderButton(discard_, "user-trash-symbolic", "Descartar vídeo", ui::colors::black);
  styleRecorder(discard_, "button { color: " + ui::colors::red.css() + "; }");
  discard_.set_halign(Gtk::ALIGN_END);
  discard_.set_valign(Gtk::ALIGN_START);
  discard_.set_margin_top(8);
  discard_.set_margin_end(8);
  discard_.signal_clicked().connect([this] { discardPickedFile(); });
  pickedArea_.add_overlay(discard_);
  preview_.add(pickedArea_, kPreviewPicked);
  applyTexts();
  return preview_;
}

Gtk::Widget& UgcCameraRecorder::buildFields() {
  auto* fields = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  const char* titleText = "Título da Dica";
  title_.set_placeholder_text(titleText);
  title_.set_icon_from_icon_name("format-text-bold-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  nameRecorderControl(title_, titleText);
  fields->pack_start(title_, Gtk::PACK_SHRINK);

  const char* descriptionText = "O que você quer ensinar? (Descrição)";
  auto* descriptionIcon = Gtk::make_managed<Gtk::Image>();
  descriptionIcon->set_from_icon_name("format-justify-left-symbolic", Gtk::ICON_SIZE_BUTTON);
  descriptionIcon->set_valign(Gtk::ALIGN_START);
  // Gtk::TextView has no placeholder, unlike the two entries, so the prompt stands above it as a
  // caption. The mnemonic link ties the caption to the field.
  descriptionCaption_.set_text(descriptionText);
  descriptionCaption_.set_xalign(0);
  descriptionCaption_.get_style_context()->add_class("body-small");
  descriptionCaption_.set_mnemonic_widget(description_);
  description_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  description_.set_accepts_tab(false);
  TextFieldMargins::apply(description_);
  nameRecorderControl(description_, descriptionText);
  // Measures one line in the view's own font. Equal minimum and maximum heights fix the view at
  // three lines plus 12 pixels: for a line of 18 pixels, 3 * 18 + 12 = 66. Longer text scrolls.
  int lineWidth = 0;
  int lineHeight = 0;
  description_.create_pango_layout("Hg")->get_pixel_size(lineWidth, lineHeight);
  // A wrapped text view asks for the width it was last laid out at; an
  // external sideways policy lets it narrow with the window again.
  descriptionScroller_.set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_AUTOMATIC);
  descriptionScroller_.set_shadow_type(Gtk::SHADOW_IN);
  descriptionScroller_.set_min_content_height(3 * lineHeight + 12);
  descriptionScroller_.set_max_content_height(3 * lineHeight + 12);
  descriptionScroller_.add(description_);
  auto* descriptionColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  descriptionColumn->pack_start(descriptionCaption_, Gtk::PACK_SHRINK);
  descriptionColumn->pack_start(descriptionScroller_, Gtk::PACK_SHRINK);
  descriptionRow_.pack_start(*descriptionIcon, Gtk::PACK_SHRINK);
  descriptionRow_.pack_start(*descriptionColumn, Gtk::PACK_EXPAND_WIDGET);
  fields->pack_start(descriptionRow_, Gtk::PACK_SHRINK);

  const char* tagsText = "Tags (separadas por vírgula. Ex: vendas, dicas)";
  tags_.set_placeholder_text(tagsText);
  tags_.set_icon_from_icon_name("user-bookmarks-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  nameRecorderControl(tags_, tagsText);
  fields->pack_start(tags_, Gtk::PACK_SHRINK);
  return *fields;
}

const AppLocalizations* UgcCameraRecorder::localizations() const { return AppLocalizations::of(*this); }

// Runs while the layout is built and again on each map. Without an installed localization it falls
// back to Portuguese, so the controls have names from the start.
void UgcCameraRecorder::applyTexts() {
  const AppLocalizations& l10n = localizations() ? *localizations() : lookupAppLocalizations(Locale("pt"));
  close_.set_tooltip_text(l10n.controlClose());
  nameRecorderControl(close_, l10n.controlClose());
  finish_.set_label(l10n.ugcFinishRecording());
  nameRecorderControl(finish_, l10n.ugcFinishRecording());
  startingText_.set_text(l10n.ugcStartingCamera());
  const std::string pick = l10n.ugcPickExisting();
  if (auto* column = dynamic_cast<Gtk::Box*>(startingPick_.get_child())) {
    for (Gtk::Widget* child : column->get_children()) {
      if (auto* label = dynamic_cast<Gtk::Label*>(child)) label->set_text(pick);
    }
  }
  nameRecorderControl(startingPick_, pick);
  pick_.set_tooltip_text(pick);
  nameRecorderControl(pick_, pick);
}

std::string UgcCameraRecorder::noTitleText() const {
  const AppLocalizations* l10n = localizations();
  return l10n ? l10n->ugcNoTitle() : "Por favor, insira um título.";
}

std::string UgcCameraRecorder::duplicateTitleText() const {
  const AppLocalizations* l10n = localizations();
  return l10n ? l10n->ugcDuplicateTitle() : "Título já existente.";
}

// The first condition that holds decides: a recording hides a picked file, a picked file hides the
// live camera, and with none of the three the starting view remains. Calling it again without a
// change gives the same view, so each tick can use it just to renew the counter.
void UgcCameraRecorder::refresh() {
  if (isRecording_) {
    previewState_ = PreviewState::Recording;
  } else if (pickedFile_) {
    previewState_ = PreviewState::Picked;
  } else if (isCameraInitialized_) {
    previewState_ = PreviewState::Camera;
  } else {
    previewState_ = PreviewState::StartingCamera;
  }
  switch (previewState_) {
    case PreviewState::Recording:
    case PreviewState::Camera:
      preview_.set_visible_child(kPreviewLive);
      break;
    case PreviewState::StartingCamera:
      preview_.set_visible_child(kPreviewStarting);
      break;
    case PreviewState::Picked:
      preview_.set_visible_child(kPreviewPicked);
      break;
  }
  recordingHud_.set_visible(previewState_ == PreviewState::Recording);
  cameraControls_.set_visible(previewState_ == PreviewState::Camera);
  counter_.set_text("Gravando... 00:" + twoDigits(recordSeconds_));
  if (previewState_ == PreviewState::StartingCamera)
    spinner_.start();
  else
    spinner_.stop();
  if (pickedFile_) ui::PlainText::set(picked_, "Arquivo selecionado: " + pickedFile_->name);
  picked_.set_visible(pickedFile_.has_value());
}

// Each map calls this, but listening_ lets the listener be added only once. With no provider above
// the page the flag stays false, so the next map tries again.
void UgcCameraRecorder::attachToProvider() {
  if (listening_) return;
  if (auto* provider = ui::StateScope::maybeRead<UgcProvider>(*this)) {
    providerListener_ = provider->addListener([this] { refreshSubmitArea(); });
    listening_ = true;
  }
}

// Called by the provider's listener and on map, so a page opened while an upload is running shows
// its progress at once. The button and the progress area take turns. Without a provider the page
// counts as not loading.
void UgcCameraRecorder::refreshSubmitArea() {
  auto* provider = ui::StateScope::maybeRead<UgcProvider>(*this);
  const bool loading = provider && provider->isLoading();
  submit_.set_visible(!loading);
  progressArea_.set_visible(loading);
  if (!loading) return;
  const double fraction = std::clamp(provider->uploadProgress(), 0.0, 1.0);
  progress_.set_fraction(fraction);
  progressText_.set_text("Enviando vídeo para o Cloudinary: " + text::Percentage::text(fraction));
}

// Scales to the fixed height and keeps the proportions: 1280 by 720 gives 1280 * 240 / 720 =
// 426.67, so 427 by 240. The height check avoids a division by zero, and the minimum of 1 keeps a
// very narrow frame from being scaled to width 0.
void UgcCameraRecorder::showFrame(const Glib::RefPtr<Gdk::Pixbuf>& frame) {
  if (!frame || frame->get_height() <= 0) return;
  const int height = kPreviewHeight;
  const int width = std::max(1, int(std::lround(double(frame->get_width()) * height / frame->get_height())));
  liveImage_.set(frame->scale_simple(width, height, Gdk::INTERP_BILINEAR));
}

bool UgcCameraRecorder::isOpen() const { return ui::WidgetLifetime::pageShown(*this); }

void UgcCameraRecorder::close() {
  if (ui::Route* route = ui::Route::of(*this)) route->leave();
}

// ---- Camera -------------------------------------------------------------------

async::Task<void> UgcCameraRecorder::initCamera() {
  // With no camera service, no camera or a failed open, the page stays on the starting view, from
  // which a file can still be picked. The first camera listed is the one used.
  std::shared_ptr<services::CameraService> cameras = environment_.cameras;
  if (!cameras) co_return;
  try {
    std::vector<services::CameraDescription> found = co_await cameras->availableCameras();
    cameras_ = found;
    if (found.empty()) co_return;
    std::shared_ptr<services::CameraController> controller = co_await cameras->open(found.front());
    cameraController_ = std::move(controller);
    frameConnection_ =
        cameraController_->signalFrame().connect([this](const Glib::RefPtr<Gdk::Pixbuf>& frame) { showFrame(frame); });
    // Set after the controller is stored and its frames are connected, so the record button
    // appears only when startRecord has a camera to use.
    isCameraInitialized_ = true;
    refresh();
  } catch (const std::exception& e) {
    log::error(std::string("Error initializing camera: ") + e.what());
  }
}

void UgcCameraRecorder::startRecord() {
  // startingRecord_ covers the wait for the camera's answer, when isRecording_ is still false;
  // without it a second press in that time would start the camera twice.
  if (!cameraController_ || isRecording_ || startingRecord_) return;
  tasks_.spawn(runStartRecord());
}

async::Task<void> UgcCameraRecorder::runStartRecord() {
  std::shared_ptr<services::CameraController> camera = cameraController_;
  startingRecord_ = true;
  try {
    co_await camera->startVideoRecording();
  } catch (const std::exception& e) {
    startingRecord_ = false;
    log::error(std::string("Error starting record: ") + e.what());
    co_return;
  }
  // Only a start that succeeded reaches this point, so a failed one leaves the picked file and the
  // view as they were. The counter is zeroed before the ticker starts; its first tick, one second
  // later, shows 1.
  startingRecord_ = false;
  isRecording_ = true;
  recordSeconds_ = 0;
  pickedFile_.reset();
  recordTicker_.cancel();
  recordTicker_ = PeriodicTicker::periodic(*environment_.clock, [this](PeriodicTicker) {
    if (!isOpen()) return;
    ++recordSeconds_;
    refresh();
    if (recordSeconds_ >= kMaxRecordSeconds) stopRecord();
  });
  refresh();
}

void UgcCameraRecorder::stopRecord() {
  // The finish button and the ticker can both arrive here. stopping_ stays true while the camera
  // is finishing the file, so a second request in that time is ignored.
  if (!cameraController_ || !isRecording_ || stopping_) return;
  // Before anything else, so a late tick cannot stop twice.
  recordTicker_.cancel();
  tasks_.spawn(runStopRecord());
}

async::Task<void> UgcCameraRecorder::runStopRecord() {
  std::shared_ptr<services::CameraController> camera = cameraController_;
  stopping_ = true;
  try {
    std::filesystem::path file = co_await camera->stopVideoRecording();
    stopping_ = false;
    const std::uintmax_t size = std::filesystem::file_size(file);
    // From here the page shows the player instead of the camera. refresh must come before preview,
    // because the surface has to be on screen for the player to decode a picture. The earlier
    // thumbnail is dropped first, so a failed capture cannot leave another video's frame.
    isRecording_ = false;
    pickedFile_ = PickedFile{file.filename().string(), file, size};
    thumbnailBytes_.reset();
    refresh();
    co_await preview(file, "Error previewing recorded video: ");
    const AppLocalizations* l10n = localizations();
    ui::SnackBar::show(*this, l10n ? l10n->ugcRecorded() : "Vídeo gravado com sucesso!", ui::colors::green);
  } catch (const std::exception& e) {
    stopping_ = false;
    log::error(std::string("Error stopping record: ") + e.what());
  }
}

// ---- Picking and preview ------------------------------------------------------

void UgcCameraRecorder::pickVideo() { tasks_.spawn(runPickVideo()); }

// A cancelled dialog, an error or a file over the limit returns before pickedFile_ is touched, so
// the earlier choice stays.
async::Task<void> UgcCameraRecorder::runPickVideo() {
  std::shared_ptr<services::FileChooser> files = environment_.files;
  if (!files) {
    log::warning("UgcCameraRecorder: no file dialog on this system");
    co_return;
  }
  std::optional<std::filesystem::path> chosen;
  std::uintmax_t size = 0;
  try {
    services::OpenFileOptions options;
    options.title = "Escolher vídeo";
    options.filters.push_back({"Vídeos", {"*.mp4", "*.mov", "*.m4v", "*.webm", "*.mkv", "*.avi"}, {"video/*"}});
    chosen = co_await files->openFile(std::move(options));
    if (!chosen) co_return;
    size = std::filesystem::file_size(*chosen);
  } catch (const std::exception& e) {
    log::error(std::string("Error picking video: ") + e.what());
    co_return;
  }
  // A file of exactly kMaxFileBytes is accepted; one byte more is refused, with a message if the
  // page is still shown.
  if (size > kMaxFileBytes) {
    if (!isOpen()) co_return;
    const AppLocalizations* l10n = localizations();
    ui::SnackBar::show(*this, l10n ? l10n->ugcSizeLimit() : "O limite para dicas UGC é de 100MB.", ui::colors::red);
    co_return;
  }
  pickedFile_ = PickedFile{chosen->filename().string(), *chosen, size};
  thumbnailBytes_.reset();
  refresh();
  co_await preview(*chosen, "Error previewing video: ");
}

async::Task<void> UgcCameraRecorder::preview(std::filesystem::path path, std::string failureLog) {
  if (!player_) co_return;
  previewing_ = true;
  // One player: a newer pick or recording takes it over from this preview.
  const std::uint64_t generation = ++previewGeneration_;
  async::LifetimeToken::Weak alive = lifetime_.weak();
  // Suppose one pick starts preview 1 and another starts preview 2 while the first is playing: the
  // member then holds 2, current() is false for preview 1, and that one ends at its next check
  // without touching the thumbnail or previewing_. The token is tested first, since
  // previewGeneration_ may be read only while the page lives.
  auto current = [this, alive, generation] { return alive.alive() && generation == previewGeneration_; };
  try {
    async::Task<PreviewFrame::Outcome> showing =
        PreviewFrame::show(player_, path, PreviewFrame::kFieldTipPlay, *environment_.clock, current);
    PreviewFrame::Outcome outcome = co_await showing;
    if (!current()) co_return;
    if (outcome.jpeg) {
      if (isOpen()) thumbnailBytes_ = std::string(outcome.jpeg->begin(), outcome.jpeg->end());
    } else {
      log::error("Erro ao capturar screenshot para miniatura: " + outcome.captureError.value_or(""));
    }
  } catch (const std::exception& e) {
    if (!current()) co_return;
    log::error(failureLog + e.what());
  }
  // Reached only by the newest preview, so an overtaken one cannot clear the flag under its
  // successor.
  previewing_ = false;
}

void UgcCameraRecorder::discardPickedFile() {
  // thumbnailBytes_ may stay: submitUgc refuses to run without a picked file, and both places that
  // set one clear the thumbnail as well. The view falls back to the camera, or to the starting
  // page if there is none.
  pickedFile_.reset();
  refresh();
}

// ---- Submission ---------------------------------------------------------------

std::vector<std::string> UgcCameraRecorder::splitTags(const std::string& text) {
  // For "a,,b" the pieces are "a", an empty one that is dropped, and "b". The last piece has no
  // comma, so the end of the text stands in for it; start then becomes 5, past the size of 4, and
  // the loop ends. Empty text gives an empty list. Order and duplicates are kept.
  std::vector<std::string> tags;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string tag = text::trimBlanks(text.substr(start, comma - start));
    if (!tag.empty()) tags.push_back(std::move(tag));
    start = comma + 1;
  }
  return tags;
}

// Checks the video first and then the title, so one message appears at a time; description and
// tags may be empty. A complete form sent again while this page's upload is running is ignored
// without a message.
void UgcCameraRecorder::submitUgc() {
  const AppLocalizations* l10n = localizations();
  if (!pickedFile_) {
    ui::SnackBar::show(*this, l10n ? l10n->ugcNoVideo() : "Por favor, grave ou selecione um vídeo.");
    return;
  }
  std::string title = text::trimBlanks(title_.get_text().raw());
  if (title.empty()) {
    ui::SnackBar::show(*this, noTitleText());
    return;
  }
  if (submitting_) return;
  // Detached: closing the page must not cut the upload off (and leave the
  // shared holder loading); only the feedback needs the page.
  async::detach(runSubmit(lifetime_.weak(), std::move(title),
                          text::trimBlanks(description_.get_buffer()->get_text().raw()),
                          splitTags(tags_.get_text().raw())));
}

// Runs detached, so `this` may be gone after a wait. The token is tested first and isOpen second,
// because isOpen itself reads the page. The provider is held by a shared reference and stays
// usable even if the page goes.
async::Task<void> UgcCameraRecorder::runSubmit(async::LifetimeToken::Weak alive, std::string title,
                                               std::string description, std::vector<std::string> tags) {
  std::shared_ptr<UgcProvider> provider;
  if (ui::StateScope* scope = ui::StateScope::of(*this)) provider = scope->getShared<UgcProvider>();
  if (!provider) {
    log::error("UgcCameraRecorder: no field-tip state holder above the page");
    co_return;
  }
  UgcProvider::Submission submission;
  // The data is gathered before the wait, so picking or discarding a file during the upload does
  // not change what is sent. Reading pickedFile_ here relies on the check in submitUgc.
  submission.description = std::move(description);
  submission.fileName = pickedFile_->name;
  submission.filePath = pickedFile_->path;
  submission.tags = std::move(tags);
  submission.thumbnailBytes = thumbnailBytes_;
  submission.title = std::move(title);
  submitting_ = true;
  async::Task<bool> sending = provider->submitUgcVideo(std::move(submission));
  const bool stored = co_await sending;
  if (!alive.alive()) co_return;
  submitting_ = false;
  if (!isOpen()) co_return;
  if (!stored) {
    std::string text = provider->error().value_or("Falha ao enviar dica.");
    // An error that contains this marker is replaced by the localized duplicate-title text; other
    // errors are shown as the provider gives them.
    if (text.find("DUPLICATE_TITLE") != std::string::npos) text = duplicateTitleText();
    ui::SnackBar::show(*this, std::move(text), ui::colors::red);
    co_return;
  }
  ui::DialogBuilder<bool> builder = [](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    auto content = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    content->set_margin_start(24);
    content->set_margin_end(24);
    content->set_margin_top(20);
    content->set_margin_bottom(16);
    content->get_style_context()->add_class("ugc-success-dialog");
    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* check = Gtk::make_managed<Gtk::Image>();
    check->set_from_icon_name("emblem-ok-symbolic", Gtk::ICON_SIZE_DIALOG);
    styleRecorder(*check, "image { color: " + ui::colors::green.css() + "; }");
    auto* title = Gtk::make_managed<Gtk::Label>("Enviado para Moderação!");
    styleRecorder(*title, "label { font-weight: bold; font-size: larger; }");
    heading->pack_start(*check, Gtk::PACK_SHRINK);
    heading->pack_start(*title, Gtk::PACK_SHRINK);
    auto* body = Gtk::make_managed<Gtk::Label>(
        "Sua dica de campo foi enviada e está aguardando aprovação de um gestor.\n\nAssim que for aprovada, ela "
        "ficará disponível para todo o departamento e você receberá 50 moedas bônus!");
    body->set_line_wrap(true);
    body->set_max_width_chars(48);
    body->set_xalign(0);
    auto* ok = Gtk::make_managed<Gtk::Button>("OK");
    ok->set_halign(Gtk::ALIGN_END);
    ok->set_name("ugc-success-ok");
    nameRecorderControl(*ok, "OK");
    ok->signal_clicked().connect([handle] { handle.close(true); });
    content->pack_start(*heading, Gtk::PACK_SHRINK);
    content->pack_start(*body, Gtk::PACK_SHRINK);
    content->pack_start(*ok, Gtk::PACK_SHRINK);
    content->show_all();
    return content;
  };
  async::Task<std::optional<bool>> dialog = ui::showDialog<bool>(*this, std::move(builder), false);
  co_await dialog;
  if (!alive.alive() || !isOpen()) co_return;
  ui::Route* route = ui::Route::of(*this);
  ui::Navigator* navigator = route ? route->navigator() : nullptr;
  if (!navigator) co_return;
  // Removes whatever lies above the page, so that the pop below takes the page itself and not
  // another route; true becomes its result.
  navigator->popUntil([route](const ui::Route& top) { return &top == route; });
  navigator->pop(true);
}

}  // namespace quorlen::app
