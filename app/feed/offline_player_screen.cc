/*
 * Assembles a page from a back bar and one player item, which is created with the page and is
 * active from the start. The stored video supplies both the title and the item's parameters. The
 * back button's texts are set through the localization scope and its click pops the route.
 */
#include "app/feed/offline_player_screen.h"

#include <utility>

#include <gtkmm/cssprovider.h>

#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/locale.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {

void playerPageStyle(Gtk::Widget& widget, const char* css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The configuration is read once, when the page is created, and only if an AuthService is
// registered; otherwise the default of Params stays, so the page can be built without that
// service.
VideoPlayerItem::Params offlinePlayerParams(const VideoModel& video) {
  VideoPlayerItem::Params params;
  if (sl().isRegistered<services::AuthService>())
    params.config = sl().get<services::AuthService>()->configNotifier().value();
  params.video = video;
  params.isActive = true;
  params.playIntro = false;
  return params;
}

}  // namespace

// `item_` is built from `video_`, not from the parameter, which has been moved from by then. This
// relies on `video_` being declared before `item_`, as members are initialized in declaration
// order.
OfflinePlayerScreen::OfflinePlayerScreen(VideoModel video, VideoPlayerItem::Environment environment)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      video_(std::move(video)),
      bar_(Gtk::ORIENTATION_HORIZONTAL, 8),
      body_(Gtk::ORIENTATION_VERTICAL),
      item_(std::make_unique<VideoPlayerItem>(offlinePlayerParams(video_), environment)) {
  playerPageStyle(*this, "* { background-color: #000000; }");
  playerPageStyle(bar_, "* { background-color: #000000; }");
  playerPageStyle(back_, "* { color: #ffffff; }");
  playerPageStyle(title_, "* { color: #ffffff; font-weight: bold; }");

  back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  ui::Navigator::markBackControl(back_);
  back_.set_relief(Gtk::RELIEF_NONE);
  LocalizationScope::applyTexts(back_, [this](const AppLocalizations&) { nameBackButton(); });
  back_.signal_clicked().connect([this] {
    // Does nothing when the page is the bottom route or has no navigator.
    ui::Navigator* navigator = ui::Navigator::of(*this);
    if (navigator && navigator->canPop()) navigator->pop();
  });
  ui::PlainText::set(title_, video_.title());
  ui::ShortenedText::ellipsize(title_);
  title_.set_xalign(0);
  bar_.set_margin_start(4);
  bar_.set_margin_end(12);
  bar_.pack_start(back_, Gtk::PACK_SHRINK);
  bar_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(bar_, Gtk::PACK_SHRINK);

  item_->set_hexpand(true);
  item_->set_vexpand(true);
  body_.pack_start(*item_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

// Ignores the texts offered by the callback and looks them up from the page itself, with
// Portuguese as the fallback when no localization is found.
void OfflinePlayerScreen::nameBackButton() {
  const AppLocalizations* l10n = AppLocalizations::of(*this);
  const std::string back = (l10n ? *l10n : lookupAppLocalizations(Locale("pt"))).offlineBack();
  back_.set_tooltip_text(back);
  back_.get_accessible()->set_name(back);
}

}  // namespace quorlen::app
