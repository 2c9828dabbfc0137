/*
 * Builds the offline page as a fixed title bar above a body that is rebuilt from the provider
 * found in the surrounding state scope. The first map schedules one reload, and the first build
 * that finds a provider subscribes to it; later notifications mark the body for rebuilding only if
 * the loading flag, the error or the video list differs from the last build. Cards lead back into
 * the page: playing pushes a player route, deleting goes through a confirmation dialog. The
 * deletion is not awaited, so its outcome reaches the page through the provider.
 */
#include "app/feed/offline_library_screen.h"

#include <utility>

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>

#include "app/core/controls/activity_spinner.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "app/feed/offline_player_screen.h"
#include "app/feed/offline_video_card.h"
#include "app/feed/offline_video_provider.h"
#include "platform/async/task.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

// A provider added to a widget's own style context styles that widget alone and is not inherited
// as a provider by its children. This is why the callers can use the `*` selector without
// restyling everything inside a box.
void libraryStyle(Gtk::Widget& widget, const char* css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void libraryIconButton(Gtk::Button& button, const char* icon, const std::string& name) {
  button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_tooltip_text(name);
  button.get_accessible()->set_name(name);
}

// The label is managed, so the box owns it and the returned reference is good only while the box
// lives. Callers use it to override the centred layout, for example with set_xalign(0).
Gtk::Label& libraryLabel(Gtk::Box& box, const std::string& text, const char* css = nullptr) {
  auto* made = Gtk::make_managed<Gtk::Label>(text);
  made->set_line_wrap(true);
  made->set_justify(Gtk::JUSTIFY_CENTER);
  if (css) libraryStyle(*made, css);
  box.pack_start(*made, Gtk::PACK_SHRINK);
  return *made;
}

}  // namespace

OfflineLibraryScreen::OfflineLibraryScreen()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      bar_(Gtk::ORIENTATION_HORIZONTAL, 8),
      body_([this](ui::Rebuilder& rebuilder) { return build(rebuilder); }) {
  back_.signal_clicked().connect([this] {
    ui::Navigator* navigator = ui::Navigator::of(*this);
    if (navigator && navigator->canPop()) navigator->pop();
  });
  // "Voltar" is only the initial name; each build replaces the tooltip and the accessible name
  // with the localized text.
  libraryIconButton(back_, "go-previous-symbolic", "Voltar");
  ui::Navigator::markBackControl(back_);
  title_.set_xalign(0);
  libraryStyle(title_, "* { font-weight: bold; font-size: larger; }");
  bar_.set_margin_start(4);
  bar_.set_margin_end(12);
  bar_.set_margin_top(4);
  bar_.set_margin_bottom(4);
  bar_.pack_start(back_, Gtk::PACK_SHRINK);
  bar_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(bar_, Gtk::PACK_SHRINK);
  body_.set_vexpand(true);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

OfflineLibraryScreen::~OfflineLibraryScreen() {
  // The question is about a card of this page.
  if (deleteDialog_ && deleteDialog_->isOpen()) deleteDialog_->dismiss();
}

void OfflineLibraryScreen::on_map() {
  Gtk::Box::on_map();
  if (reloaded_) return;
  // Set before the idle is queued, so mapping the page again, such as after it was hidden, does
  // not queue a second reload.
  reloaded_ = true;
  // Drawing goes before default-priority idles, so this runs after the
  // first frame.
  Glib::signal_idle().connect_once(lifetime_.wrap([this] {
    if (OfflineVideoProvider* state = holder()) async::detach(state->loadDownloadedVideos());
  }));
}

// Looks the provider up on each call and may give null, so callers test the result before using
// it.
OfflineVideoProvider* OfflineLibraryScreen::holder() { return ui::StateScope::maybeRead<OfflineVideoProvider>(*this); }

// With a rebuilder the texts are watched on behalf of the body; with null they are read once, as
// the dialog does. Outside a localization scope both cases fall back to the Portuguese texts.
const AppLocalizations& OfflineLibraryScreen::texts(ui::Rebuilder* rebuilder) {
  if (LocalizationScope::of(*this))
    return rebuilder ? AppLocalizations::watch(*rebuilder) : *AppLocalizations::of(*this);
  return lookupAppLocalizations(Locale("pt"));
}

std::unique_ptr<Gtk::Widget> OfflineLibraryScreen::build(ui::Rebuilder& rebuilder) {
  const AppLocalizations& l10n = texts(&rebuilder);
  title_.set_text(l10n.offlineLibrary());
  back_.set_tooltip_text(l10n.offlineBack());
  back_.get_accessible()->set_name(l10n.offlineBack());

  // These pointers refer to widgets of the previous body, so they are cleared before any branch
  // can return. A branch that does not create a widget then leaves null or false instead of a
  // stale value.
  cards_.clear();
  count_ = nullptr;
  error_ = nullptr;
  closeError_ = nullptr;
  spinnerShown_ = false;
  emptyShown_ = false;

  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  page->set_vexpand(true);
  OfflineVideoProvider* state = holder();
  // Builds run many times but the listener must be added once. The flag is set only when a
  // provider exists, so a build without one leaves the subscription to a later build.
  if (state && !listening_) {
    listening_ = true;
    // Download progress notifies many times a second; the page rebuilds
    // only when something it shows has changed.
    ui::WidgetLifetime::listen(*this, *state, [this] {
      OfflineVideoProvider* current = holder();
      if (!current) return;
      if (current->isLoading() != shownLoading_ || current->errorMessage() != shownError_ ||
          current->downloadedVideos() != shownVideos_)
        body_.markNeedsBuild();
    });
  }
  // Static because `videos` is a reference that is used throughout the build, also when there is
  // no provider.
  static const std::vector<nlohmann::ordered_json> kNone;
  const std::vector<nlohmann::ordered_json>& videos = state ? state->downloadedVideos() : kNone;
  // Recorded before the early returns below, so the spinner and empty layouts also leave a correct
  // basis for the listener's comparison. The list is copied because comparing the provider's list
  // with a reference to itself would never show a change.
  shownLoading_ = state && state->isLoading();
  shownError_ = state ? state->errorMessage() : std::nullopt;
  shownVideos_ = videos;

  // The spinner stands in for the whole page only while there is nothing to list. A reload with
  // videos already present keeps the cards visible, and an error is not shown until loading ends
  // or videos arrive.
  if (state && state->isLoading() && videos.empty()) {
    auto* spinner = Gtk::make_managed<ActivitySpinner>(32);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->set_vexpand(true);
    spinner->start();
    page->pack_start(*spinner, Gtk::PACK_EXPAND_WIDGET);
    spinnerShown_ = true;
    page->show_all();
    return page;
  }

  if (state && state->errorMessage()) {
    auto* banner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    banner->set_margin_start(12);
    banner->set_margin_end(12);
    banner->set_margin_top(8);
    libraryStyle(*banner, "* { background-color: rgba(239, 68, 68, 0.12); border-radius: 8px; padding: 4px 8px; }");
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("dialog-error-symbolic", Gtk::ICON_SIZE_BUTTON);
    libraryStyle(*icon, "* { color: #EF4444; }");
    banner->pack_start(*icon, Gtk::PACK_SHRINK);
    error_ = Gtk::make_managed<Gtk::Label>();
    ui::PlainText::set(*error_, *state->errorMessage());
    error_->set_line_wrap(true);
    error_->set_xalign(0);
    banner->pack_start(*error_, Gtk::PACK_EXPAND_WIDGET);
    closeError_ = Gtk::make_managed<Gtk::Button>();
    libraryIconButton(*closeError_, "window-close-symbolic", l10n.offlineCloseError());
    // Only the provider is changed here; the banner goes away with the rebuild that follows when
    // the error differs from `shownError_`.
    closeError_->signal_clicked().connect(lifetime_.wrap([this] {
      if (OfflineVideoProvider* current = holder()) current->clearError();
    }));
    banner->pack_start(*closeError_, Gtk::PACK_SHRINK);
    page->pack_start(*banner, Gtk::PACK_SHRINK);
  }

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  header->set_margin_start(12);
  header->set_margin_end(12);
  header->set_margin_top(8);
  libraryStyle(*header, "* { background-color: alpha(currentColor, 0.06); border-radius: 12px; padding: 12px; }");
  auto* offlineIcon = Gtk::make_managed<Gtk::Image>();
  offlineIcon->set_from_icon_name("network-offline-symbolic", Gtk::ICON_SIZE_DIALOG);
  header->pack_start(*offlineIcon, Gtk::PACK_SHRINK);
  auto* headerText = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  headerText->set_valign(Gtk::ALIGN_CENTER);
  // The number and the text are joined without a separator, so three videos give "3" directly
  // followed by the localized string, which has to bring its own leading space.
  count_ = &libraryLabel(*headerText, std::to_string(videos.size()) + l10n.offlineDownloadedCount(),
                         "* { font-weight: bold; font-size: larger; }");
  count_->set_xalign(0);
  libraryLabel(*headerText, l10n.offlineStorageLimit(), "* { opacity: 0.7; }").set_xalign(0);
  header->pack_start(*headerText, Gtk::PACK_EXPAND_WIDGET);
  page->pack_start(*header, Gtk::PACK_SHRINK);

  // Comes after the banner and the header, so an empty library still shows a count of 0 and any
  // error.
  if (videos.empty()) {
    auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    empty->set_valign(Gtk::ALIGN_CENTER);
    empty->set_vexpand(true);
    empty->set_margin_start(32);
    empty->set_margin_end(32);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("folder-download-symbolic", Gtk::ICON_SIZE_DIALOG);
    empty->pack_start(*icon, Gtk::PACK_SHRINK);
    libraryLabel(*empty, l10n.offlineEmptyTitle(), "* { font-weight: bold; font-size: larger; }");
    libraryLabel(*empty, l10n.offlineEmptyText(), "* { opacity: 0.7; }");
    page->pack_start(*empty, Gtk::PACK_EXPAND_WIDGET);
    emptyShown_ = true;
    page->show_all();
    return page;
  }

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No horizontal scrolling: the list has to fit the width and only its height can exceed the
  // view.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  for (const auto& entry : videos) {
    auto* card = Gtk::make_managed<OfflineVideoCard>(
        entry, l10n, lifetime_.wrap([this](const VideoModel& video) { play(video); }),
        lifetime_.wrap([this](const std::string& videoId) { confirmDelete(videoId); }));
    // Same order as the provider's list. The pointers do not own the cards and are valid until the
    // next build.
    cards_.push_back(card);
    list->pack_start(*card, Gtk::PACK_SHRINK);
  }
  scroller->add(*list);
  page->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  page->show_all();
  return page;
}

// The video is taken by value because the player page keeps it, while the card only lends a
// reference. Without a navigator the request is ignored.
void OfflineLibraryScreen::play(VideoModel video) {
  ui::Navigator* navigator = ui::Navigator::of(*this);
  if (!navigator) return;
  ui::RouteSettings settings;
  settings.name = "OfflinePlayerScreen";
  navigator->push(std::make_unique<OfflinePlayerScreen>(std::move(video)), std::move(settings));
}

void OfflineLibraryScreen::confirmDelete(std::string videoId) {
  // One question at a time: a second request is dropped while a dialog is open, even if it names
  // another video. A closed dialog's handle may remain stored, hence the isOpen() test.
  if (deleteDialog_ && deleteDialog_->isOpen()) return;
  const AppLocalizations& l10n = texts(nullptr);
  // Holds its own copy of the id, since the button is clicked long after this method has returned.
  auto onDelete = lifetime_.wrap([this, videoId] {
    // Not awaited: the list follows the holder, a failure shows in the banner.
    if (OfflineVideoProvider* state = holder()) async::detach(state->deleteDownload(videoId));
  });
  ui::DialogBuilder<bool> builder = [this, &l10n, onDelete](ui::DialogHandle<bool> handle) {
    // Stored so that the guard above and the destructor can reach the open dialog.
    deleteDialog_ = handle;
    auto dialog = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    dialog->set_name("offline-delete-dialog");
    dialog->set_margin_start(24);
    dialog->set_margin_end(24);
    dialog->set_margin_top(20);
    dialog->set_margin_bottom(16);
    libraryLabel(*dialog, l10n.offlineDeleteTitle(), "* { font-weight: bold; font-size: larger; }").set_xalign(0);
    libraryLabel(*dialog, l10n.offlineDeleteQuestion()).set_xalign(0);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    buttons->set_halign(Gtk::ALIGN_END);
    auto* cancel = Gtk::make_managed<Gtk::Button>(l10n.offlineCancel());
    cancel->signal_clicked().connect([handle] { handle.dismiss(); });
    auto* remove = Gtk::make_managed<Gtk::Button>(l10n.offlineDelete());
    // The theme's destructive look: filled, with its own readable text.
    remove->get_style_context()->add_class("destructive-action");
    // Starts the deletion, then closes the dialog without waiting for it to finish. Cancelling
    // only dismisses, so `onDelete` is never reached that way.
    remove->signal_clicked().connect([handle, onDelete]() mutable {
      onDelete();
      handle.close(true);
    });
    buttons->pack_start(*cancel, Gtk::PACK_SHRINK);
    buttons->pack_start(*remove, Gtk::PACK_SHRINK);
    dialog->pack_start(*buttons, Gtk::PACK_SHRINK);
    dialog->show_all();
    return std::unique_ptr<Gtk::Widget>(std::move(dialog));
  };
  // The dialog's bool result is not read here, because the delete button has already done the
  // work.
  tasks_.spawn(ui::showDialog<bool>(*this, std::move(builder)));
}

}  // namespace quorlen::app
