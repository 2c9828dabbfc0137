/*
 * Shows a user's profile as a body that is rebuilt from shared holders, with a post button
 * floating above it. Mapping the page starts the first load; the provider then notifies, and
 * build() creates the header, the dashboard or the statistics and videos, and the settings anew.
 * Since other pages load into the same provider, build() compares user ids before showing its
 * fields, and reloadIfAnotherUserShown() fetches this page's user again when needed. Dialogs and
 * pages whose result matters run as coroutines in tasks_, cancelled with the page, while provider
 * loads are detached and may outlast it.
 */
#include "app/account/profile_screen.h"

#include <memory>

#include <atkmm/object.h>
#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "app/account/b2b_dashboard.h"
#include "app/account/edit_profile_screen.h"
#include "app/account/help_support_screen.h"
#include "app/account/language_dialog.h"
#include "app/account/login_screen.h"
#include "app/account/privacy_screen.h"
#include "app/account/profile_header_info.h"
#include "app/account/profile_provider.h"
#include "app/account/ranking_screen.h"
#include "app/account/videos_grid.h"
#include "app/commerce/catalog_screen.h"
#include "app/commerce/recharge_dialog.h"
#include "app/console/global_usage_dashboard.h"
#include "app/console/management_screen.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/locale.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/preferences/theme_provider.h"
#include "app/core/services/auth_service.h"
#include "app/creation/upload_screen.h"
#include "app/feed/video_feed_screen.h"
#include "app/learning/notifications_screen.h"
#include "app/learning/spaced_repetition_provider.h"
#include "platform/log/log.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

// Minimum width of the icon buttons and of the empty slots that stand in for them, so the header
// row takes up the same space at its ends with or without a button.
constexpr int kProfileSlotWidth = 48;

// Falls back to "PT" for a language it does not list, so the chip is never blank: "es" gives "ES",
// but "de" gives "PT".
std::string profileChipCode(const std::string& languageCode) {
  if (languageCode == "en") return "EN";
  if (languageCode == "es") return "ES";
  if (languageCode == "fr") return "FR";
  return "PT";
}

// Admins count as managers here. A signed-out user, passed as none, does not.
bool profileIsManager(const std::optional<UserModel>& user) {
  return user && (user->role() == "manager" || user->role() == "admin");
}

// Gives a widget the name that assistive technology reads out. Needed above all by icon buttons,
// which have no text of their own.
void profileSpoken(Gtk::Widget& widget, const std::string& name) { widget.get_accessible()->set_name(name); }

Gtk::Button& profileIconButton(const char* icon, const std::string& name) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_size_request(kProfileSlotWidth, -1);
  profileSpoken(*button, name);
  return *button;
}

Gtk::Widget& profileEmptySlot() {
  auto* slot = Gtk::make_managed<Gtk::Box>();
  slot->set_size_request(kProfileSlotWidth, -1);
  return *slot;
}

// Uses set_text(), not markup, so a text with "<" or "&" appears as written. The style class is
// optional.
Gtk::Label& profileLabel(const std::string& text, const char* style = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(text);
  if (style) label->get_style_context()->add_class(style);
  return *label;
}

}  // namespace

// Sets up what lasts as long as the page: the scroller around the rebuilt body, the post button
// and the map handlers. Everything inside body_ comes from build() and is replaced at each
// rebuild.
ProfileScreen::ProfileScreen(AppConfig config, std::optional<std::string> userId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      config_(std::move(config)),
      userId_(std::move(userId)),
      body_([this](ui::Rebuilder& rebuilder) { return build(rebuilder); }) {
  get_style_context()->add_class("page");
  get_style_context()->add_class("profile-screen");
  // With no horizontal scrolling, the content must fit the page's width, and only the height may
  // overflow.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(body_);
  overlay_.add(scroller_);

  // Keeps the show_all() below from revealing the button before build() has decided whether this
  // user may post.
  post_.set_no_show_all(true);
  post_.set_halign(Gtk::ALIGN_END);
  post_.set_valign(Gtk::ALIGN_END);
  post_.set_margin_end(24);
  post_.set_margin_bottom(24);
  post_.get_style_context()->add_class("filled");
  post_.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  post_.set_always_show_image(true);
  post_.signal_clicked().connect([this] { openUpload(); });
  overlay_.add_overlay(post_);
  pack_start(overlay_, Gtk::PACK_EXPAND_WIDGET);
  overlay_.show_all();

  // Runs each time the page becomes visible, not just once: the first time it starts the load,
  // later it checks whose data the provider now holds.
  signal_map().connect([this] {
    if (loadStarted_) {
      // Shown again: the shared fields may have been read for someone else
      // meanwhile (a visited author, the player reloading the own profile).
      reloadedFor_.reset();
      reloadIfAnotherUserShown();
    }
    // Called on every mapping. It returns at once after a started load, and otherwise tries again
    // if no provider was found before.
    startFirstLoad();
    // Only the shown page answers the refresh keys: pages below it on the
    // navigator are unmapped.
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
      // Drops the former connection first, so that repeated mapping cannot leave two handlers and
      // refresh twice for one key. The `false` below connects before the window's default handler,
      // which could otherwise consume the key.
      keys_.disconnect();
      keys_ = window->signal_key_press_event().connect([this](GdkEventKey* event) { return onKey(event); }, false);
    }
  });
  signal_unmap().connect([this] { keys_.disconnect(); });
}

// The key handler, the idle check and the coroutines in tasks_ all hold a plain pointer to this
// page, so each is stopped before the members go.
ProfileScreen::~ProfileScreen() {
  keys_.disconnect();
  userCheck_.disconnect();
  tasks_.cancelAll();
}

bool ProfileScreen::isB2B() const { return config_.businessModel() == AppBusinessModel::b2b; }

// A page without an id is the user's own even while nobody is signed in. With an id it is so only
// on a match: signed in as "a", a page for "a" is own and one for "b" is not.
bool ProfileScreen::isMe() const {
  if (!userId_) return true;
  const auto& current = sl().get<services::AuthService>()->currentUser();
  return current && current->id() == *userId_;
}

void ProfileScreen::startFirstLoad() {
  if (loadStarted_) return;
  auto* profile = ui::StateScope::maybeRead<ProfileProvider>(*this);
  if (!profile) return;
  // Set only once a provider is found, so that a page mapped without one can still load at a later
  // mapping.
  loadStarted_ = true;
  // Neither is waited for; the holders outlive the page.
  async::detach(profile->loadProfile(userId_, isB2B()));
  if (auto* challenges = ui::StateScope::maybeRead<SpacedRepetitionProvider>(*this))
    async::detach(challenges->fetchActiveChallenge());
  // The body shows a spinner until loadStarted_ is set, and that flag is a plain member no rebuild
  // listens to, so the rebuild is asked for here.
  body_.markNeedsBuild();
  // Another user's load may end while this page is shown; the check runs
  // outside the holder's notification.
  ui::WidgetLifetime::listen(*this, *profile, [this] {
    // Several notifications in a row share one pending check. Returning false from the idle
    // handler makes it run once only.
    if (!userCheck_.connected())
      userCheck_ = Glib::signal_idle().connect([this] {
        reloadIfAnotherUserShown();
        return false;
      });
  });
}

// Returns the id of the user whose data has taken the place of this page's, or none. For a page of
// "a", a provider holding the videos of "b" gives "b". Videos not read yet have no id and do not
// count as someone else's.
std::optional<std::string> ProfileScreen::otherUserShown(const ProfileProvider& profile) const {
  const bool me = isMe();
  // The learner's own dashboard shows no per-user field of the holder.
  if (me && isB2B()) return std::nullopt;
  std::optional<std::string> shownId = userId_;
  if (me) {
    const auto& current = sl().get<services::AuthService>()->currentUser();
    // Signed out, the own profile has no id to compare with, so nothing is reported.
    if (!current) return std::nullopt;
    shownId = current->id();
  }
  if (profile.userVideosUserId() && profile.userVideosUserId() != shownId) return profile.userVideosUserId();
  // Checked apart from the videos, because the two are separate reads: one may have succeeded for
  // this user while the other still holds someone else.
  if (!me && profile.visitedUser() && profile.visitedUser()->id() != *shownId) return profile.visitedUser()->id();
  return std::nullopt;
}

void ProfileScreen::reloadIfAnotherUserShown() {
  // A check still waiting in the idle queue is dropped, as this call does its work.
  userCheck_.disconnect();
  if (!loadStarted_ || !get_mapped()) return;
  // Only the page on top: one being covered or taken off stays mapped for
  // its transition.
  if (const ui::Route* route = ui::Route::of(*this); route && !(route->isActive() && route->isCurrent())) return;
  auto* profile = ui::StateScope::maybeRead<ProfileProvider>(*this);
  // A load under way decides first; its end notifies again.
  if (!profile || profile->isLoading()) return;
  std::optional<std::string> other = otherUserShown(*profile);
  // One reload for each foreign id. If the reload for "a" fails and the provider still holds "b",
  // its closing notification leads back here, finds "b" in reloadedFor_ and stops, instead of
  // loading without end. Mapping the page again resets this.
  if (!other || other == reloadedFor_) return;
  reloadedFor_ = other;
  async::detach(profile->loadProfile(userId_, isB2B()));
}

namespace {

// The holders' loads run on their own, like the first one: cut off by the
// page's closing, a load would leave the shared loading flag set for every
// other page. The challenge is read again only while the page is shown.
async::Task<void> reloadProfileThenChallenge(async::Task<void> load, async::LifetimeToken::Weak alive,
                                             ProfileScreen* page) {
  co_await load;
  // The token is tested first, because `page` is a plain pointer that may no longer be valid once
  // the load is over.
  if (!alive.alive() || !ui::WidgetLifetime::pageShown(*page)) co_return;
  if (auto* challenges = ui::StateScope::maybeRead<SpacedRepetitionProvider>(*page))
    async::detach(challenges->fetchActiveChallenge());
}

}  // namespace

// Behind both the refresh button and the keys. Without a provider it does nothing.
void ProfileScreen::refresh() {
  auto* profile = ui::StateScope::maybeRead<ProfileProvider>(*this);
  if (!profile) return;
  // From here on, the spinner depends only on the provider's loading flag.
  loadStarted_ = true;
  async::detach(reloadProfileThenChallenge(profile->loadProfile(userId_, isB2B()), lifetime_.weak(), this));
}

bool ProfileScreen::onKey(GdkEventKey* event) {
  const bool control = (event->state & GDK_CONTROL_MASK) != 0;
  // Both cases of the letter are accepted because Shift or Caps Lock changes the key value. F5
  // counts with or without modifiers.
  const bool refreshKey =
      event->keyval == GDK_KEY_F5 || (control && (event->keyval == GDK_KEY_r || event->keyval == GDK_KEY_R));
  if (!refreshKey || !ui::WidgetLifetime::pageShown(*this)) return false;
  refresh();
  // Returning true ends the handling of this key press, and false lets other keys go on to the
  // window.
  return true;
}

// Creates the whole body from the current state of the holders. Each watch() makes a change in
// that holder cause another build, so a value shown here needs its source watched, or it goes
// stale.
std::unique_ptr<Gtk::Widget> ProfileScreen::build(ui::Rebuilder& rebuilder) {
  // Without a localization scope above (a page shown on its own), Portuguese.
  const AppLocalizations* l10n = &lookupAppLocalizations(Locale("pt"));
  if (auto* scope = LocalizationScope::of(rebuilder)) {
    rebuilder.watch(*scope);
    l10n = &scope->localizations();
  }
  const AppLocalizations& texts = *l10n;
  auto& profile = rebuilder.watch<ProfileProvider>();
  if (auto* language = ui::StateScope::maybeRead<LanguageProvider>(rebuilder)) rebuilder.watch(*language);
  if (auto* theme = ui::StateScope::maybeRead<ThemeProvider>(rebuilder)) rebuilder.watch(*theme);
  auto auth = sl().get<services::AuthService>();
  rebuilder.watch(auth->sessionChanges());

  // These pointers lead into the previous body. They are cleared first because a pass need not
  // create every widget: a visited profile, for example, has no sign-out button, and its pointer
  // must then be null.
  back_ = nullptr;
  title_ = nullptr;
  refresh_ = languageChip_ = signOut_ = nullptr;
  languageCode_ = nullptr;
  headerInfo_ = nullptr;
  dashboard_ = nullptr;
  grid_ = nullptr;
  videosHeading_ = nullptr;
  themeSwitch_ = nullptr;
  themeLabel_ = settingsHeading_ = nullptr;
  tiles_.clear();
  settings_.clear();

  const bool me = isMe();
  const std::optional<UserModel>& current = auth->currentUser();
  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  // The bottom margin lets the last row be scrolled clear of the floating post button.
  page->set_margin_bottom(96);
  page->pack_start(buildHeader(me, texts), Gtk::PACK_SHRINK);

  // Also true before the first load is started, so an empty profile is not shown for a moment. The
  // header row and version label are there in either case.
  spinnerShown_ = !loadStarted_ || profile.isLoading();
  if (spinnerShown_) {
    auto* spinner = Gtk::make_managed<ActivitySpinner>(32);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_margin_top(48);
    spinner->start();
    page->pack_start(*spinner, Gtk::PACK_SHRINK);
  } else {
    // Whose data the page may show: the provider's fields only when they
    // were read for this page's user.
    const std::optional<std::string> shownId = me ? (current ? std::optional(current->id()) : std::nullopt) : userId_;
    std::optional<UserModel> user;
    if (me)
      user = current;
    else if (profile.visitedUser() && profile.visitedUser()->id() == *userId_)
      user = profile.visitedUser();
    // The provider's flag counts only if it was read for this page's user; after a visit to
    // someone else it would describe that person.
    const bool following = !me && profile.followUserId() == userId_ && profile.isFollowing();
    // The test of shownId comes first because two empty optionals compare equal: signed out with
    // nothing read yet, the ids alone would pass as a match.
    const bool videosKnown = shownId && profile.userVideosUserId() == shownId && !profile.userVideosFailed();
    // Copied, as the grid gets a list of its own and the provider may replace its vector later.
    std::vector<VideoModel> videos = videosKnown ? profile.userVideos() : std::vector<VideoModel>();

    ProfileHeaderInfo::Actions actions;
    actions.edit = [this] { openEditProfile(); };
    actions.feed = [this] { openFeed(); };
    const bool b2bForm = isB2B() && me;
    // The form is captured by value, so the reload after the console closes uses the one this
    // header was built with.
    actions.console = [this, b2bForm] { openConsole(b2bForm); };
    actions.follow = [this] {
      auto* provider = ui::StateScope::maybeRead<ProfileProvider>(*this);
      // The provider outlives the page; the answer arrives by notification.
      if (provider && userId_) async::detach(provider->toggleFollow(*userId_));
    };
    headerInfo_ = Gtk::make_managed<ProfileHeaderInfo>(config_, me, profile, user, following, texts, actions);
    page->pack_start(*headerInfo_, Gtk::PACK_SHRINK);
    // Rebuilds create a new header each time, so the page itself remembers that the entrance was
    // played. The spinner passes do not use it up.
    if (!headerEntered_) {
      headerEntered_ = true;
      headerInfo_->playEntrance();
    }

    // A learner's own b2b profile gets the dashboard in place of the statistics and the video
    // grid. Every other combination gets those two.
    if (b2bForm) {
      dashboard_ = Gtk::make_managed<B2BDashboard>(config_);
      page->pack_start(*dashboard_, Gtk::PACK_SHRINK);
    } else {
      // None means the videos could not be read, while 0 is a real sum over an empty list. Videos
      // with 3 and 5 likes give 8.
      std::optional<std::int64_t> likes;
      if (videosKnown) {
        likes = 0;
        for (const auto& video : videos) *likes += video.likes();
      }
      page->pack_start(buildStats(user, likes, me, texts), Gtk::PACK_SHRINK);
      videosHeading_ = &profileLabel(me ? texts.profileMyVideos() : texts.profileVideos(), "title-medium");
      videosHeading_->set_xalign(0);
      videosHeading_->set_margin_start(16);
      page->pack_start(*videosHeading_, Gtk::PACK_SHRINK);
      // The list is moved away here, so the sum above must come first. The third argument tells
      // the grid that an empty list means unknown, not no videos.
      grid_ = Gtk::make_managed<VideosGrid>(config_, std::move(videos), !videosKnown, texts);
      page->pack_start(*grid_, Gtk::PACK_SHRINK);
    }
    if (me) page->pack_start(buildSettings(texts), Gtk::PACK_SHRINK);
  }

  version_ = &profileLabel("Quorlen v2.0.0-B2B", "chip");
  version_->set_halign(Gtk::ALIGN_CENTER);
  page->pack_start(*version_, Gtk::PACK_SHRINK);

  // The post button floats over the page, outside the rebuilt body.
  post_.set_label(texts.profilePostVideo());
  profileSpoken(post_, texts.profilePostVideo());
  // Only managers and admins get the button, and only on their own profile. A later sign-out hides
  // it, since session changes are watched and build again.
  post_.set_visible(me && profileIsManager(current));
  page->show_all();
  return page;
}

// Lays out back button, title and actions. On the first page of the navigator an empty slot
// replaces the back button, and on another user's profile one replaces the sign-out button.
Gtk::Widget& ProfileScreen::buildHeader(bool me, const AppLocalizations& texts) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  row->set_border_width(8);
  const ui::Route* route = ui::Route::of(*this);
  if (route && route->isActive() && !route->isFirst()) {
    back_ = &profileIconButton("go-previous-symbolic", texts.profileBack());
    ui::Navigator::markBackControl(*back_);
    back_->signal_clicked().connect([this] {
      // The route is looked up again at the click, since it may have been covered or removed after
      // this row was built. Only the page on top may pop itself.
      ui::Route* route = ui::Route::of(*this);
      if (route && route->isActive() && route->isCurrent() && !route->isFirst()) route->navigator()->pop();
    });
    row->pack_start(*back_, Gtk::PACK_SHRINK);
  } else {
    row->pack_start(profileEmptySlot(), Gtk::PACK_SHRINK);
  }

  title_ = &profileLabel(isB2B() && me ? texts.profileDashboardTitle() : texts.profileTitle());
  Pango::AttrList attributes;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  attributes.insert(weight);
  // Pango counts font sizes in 1024ths of a point, so 20 points are passed as 20480.
  auto size = Pango::Attribute::create_attr_size(20 * PANGO_SCALE);
  attributes.insert(size);
  title_->set_attributes(attributes);
  ui::ShortenedText::ellipsize(*title_);
  // The centre widget stays centred whatever the slots beside it hold.
  row->set_center_widget(*title_);

  if (me) {
    signOut_ = &profileIconButton("system-log-out-symbolic", texts.profileSignOut());
    // Detached, not put in tasks_, because signing out can destroy this page and would then cancel
    // its own coroutine. The weak token goes along to tell whether the pointer is still good
    // afterwards.
    signOut_->signal_clicked().connect([this] { async::detach(signOut(lifetime_.weak(), this)); });
    // Widgets packed from the end run inwards: sign-out is outermost, then the language chip, then
    // the refresh button.
    row->pack_end(*signOut_, Gtk::PACK_SHRINK);
    if (auto* language = ui::StateScope::maybeRead<LanguageProvider>(*this)) {
      languageChip_ = Gtk::make_managed<Gtk::Button>();
      languageChip_->get_style_context()->add_class("outlined");
      auto* chipRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
      chipRow->pack_start(*Gtk::make_managed<Gtk::Image>("preferences-desktop-locale-symbolic", Gtk::ICON_SIZE_BUTTON),
                          Gtk::PACK_SHRINK);
      const std::string code = profileChipCode(language->locale().languageCode());
      languageCode_ = &profileLabel(code);
      chipRow->pack_start(*languageCode_, Gtk::PACK_SHRINK);
      languageChip_->add(*chipRow);
      // The spoken name adds the code in brackets, such as " (EN)", because the icon alone does
      // not tell which language is active.
      profileSpoken(*languageChip_, std::string(texts.selectLanguage()) + " (" + code + ")");
      languageChip_->signal_clicked().connect([this] { showLanguageDialog(); });
      row->pack_end(*languageChip_, Gtk::PACK_SHRINK);
    }
  } else {
    row->pack_end(profileEmptySlot(), Gtk::PACK_SHRINK);
  }
  // GTK 3 has no pull gesture: the refresh is a button (and F5, Ctrl+R).
  refresh_ = &profileIconButton("view-refresh-symbolic", texts.profileRefresh());
  refresh_->signal_clicked().connect([this] { refresh(); });
  row->pack_end(*refresh_, Gtk::PACK_SHRINK);
  return *row;
}

Gtk::Widget& ProfileScreen::buildStats(const std::optional<UserModel>& user, std::optional<std::int64_t> likes, bool me,
                                       const AppLocalizations& texts) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // Gives all tiles the same width, whatever the length of their figures.
  card->set_homogeneous(true);
  card->get_style_context()->add_class("card");
  card->set_margin_start(16);
  card->set_margin_end(16);
  card->set_border_width(12);
  // The helper captures by reference, which is fine as it is used only within this call; the click
  // action is moved into the signal and lasts as long as the button.
  auto tile = [&](const std::string& key, const std::string& label, const std::string& value, const char* icon,
                  std::function<void()> action) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_relief(Gtk::RELIEF_NONE);
    // Four or five tiles share a phone's width.
    ui::addWidgetCss(*button, "* { padding-left: 2px; padding-right: 2px; }");
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* valueRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    valueRow->set_halign(Gtk::ALIGN_CENTER);
    auto& valueLabel = profileLabel(value, "title-medium");
    valueRow->pack_start(valueLabel, Gtk::PACK_SHRINK);
    if (icon) {
      auto* image = Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_MENU);
      image->get_style_context()->add_class("amber");
      ui::addWidgetCss(*image, "* { color: #FFC107; }");
      valueRow->pack_start(*image, Gtk::PACK_SHRINK);
    }
    column->pack_start(*valueRow, Gtk::PACK_SHRINK);
    auto& caption = profileLabel(label, "muted");
    ui::ShortenedText::ellipsize(caption);
    column->pack_start(caption, Gtk::PACK_SHRINK);
    button->add(*column);
    profileSpoken(*button, label + ": " + value);
    // Likes, followers and following pass no action, so their tiles are buttons without a handler.
    if (action) button->signal_clicked().connect(std::move(action));
    card->pack_start(*button, Gtk::PACK_EXPAND_WIDGET);
    tiles_[key] = Tile{button, &valueLabel, &caption};
  };
  // An unknown sum is not shown as a figure.
  tile("likes", texts.profileStatLikes(), likes ? std::to_string(*likes) : "–", nullptr, nullptr);
  // A user not known counts as zero here, unlike the likes above, which then show a dash.
  tile("followers", texts.profileStatFollowers(), std::to_string(user ? user->followersCount() : 0), nullptr, nullptr);
  tile("following", texts.profileStatFollowing(), std::to_string(user ? user->followingCount() : 0), nullptr, nullptr);
  const std::string coins = std::to_string(user ? user->coins() : 0);
  auto ranking = [this] { push(std::make_unique<RankingScreen>(), "RankingScreen"); };
  // On b2b this is reached only for another user's profile, because the own one shows the
  // dashboard instead. Elsewhere, the own coins open the top-up dialog and another user's coins
  // open the ranking.
  if (isB2B())
    tile("coins", texts.profileStatPoints(), coins, "starred-symbolic", ranking);
  else if (me)
    tile("coins", texts.profileStatCoins(), coins, "emblem-favorite-symbolic", [this] { openRecharge(); });
  else
    tile("coins", texts.profileStatCoins(), coins, "emblem-favorite-symbolic", ranking);
  if (config_.enableShoppableLink())
    tile("shop", texts.profileStatShop(), texts.profileStatShopValue(), "package-x-generic-symbolic",
         [this] { push(std::make_unique<CatalogScreen>(), "CatalogScreen"); });
  return *card;
}

// Called only for the user's own profile. Its last rows depend on the role, and a changed session
// rebuilds them.
Gtk::Widget& ProfileScreen::buildSettings(const AppLocalizations& texts) {
  auto* section = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  section->set_margin_start(16);
  section->set_margin_end(16);
  settingsHeading_ = &profileLabel(texts.profileSettings());
  Pango::AttrList attributes;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  attributes.insert(weight);
  // In Pango's 1024ths of a point: 18 points are 18432.
  auto size = Pango::Attribute::create_attr_size(18 * PANGO_SCALE);
  attributes.insert(size);
  settingsHeading_->set_attributes(attributes);
  settingsHeading_->set_xalign(0);
  section->pack_start(*settingsHeading_, Gtk::PACK_SHRINK);

  // Adds one row and records it under its key for settingsRow(). The callback must not be empty,
  // as it is connected without a test.
  auto row = [&](const std::string& key, const char* icon, const std::string& label, std::function<void()> open) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_relief(Gtk::RELIEF_NONE);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* badge = Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON);
    badge->get_style_context()->add_class("circular-badge");
    ui::addWidgetCss(*badge,
                     "* { background-color: alpha(@primary, 0.12); color: @primary; border-radius: 9999px; "
                     "padding: 8px; }");
    line->pack_start(*badge, Gtk::PACK_SHRINK);
    auto& text = profileLabel(label);
    text.set_xalign(0);
    line->pack_start(text, Gtk::PACK_EXPAND_WIDGET);
    line->pack_start(*Gtk::make_managed<Gtk::Image>("go-next-symbolic", Gtk::ICON_SIZE_MENU), Gtk::PACK_SHRINK);
    button->add(*line);
    profileSpoken(*button, label);
    button->signal_clicked().connect(std::move(open));
    section->pack_start(*button, Gtk::PACK_SHRINK);
    settings_[key] = button;
  };
  row("notifications", "preferences-system-notifications-symbolic", texts.profileNotifications(),
      [this] { push(std::make_unique<NotificationsScreen>(config_), "NotificationsScreen"); });
  row("privacy", "security-high-symbolic", texts.profilePrivacy(),
      [this] { push(std::make_unique<PrivacyScreen>(), "PrivacyScreen"); });
  row("help", "help-about-symbolic", texts.profileHelp(),
      [this] { push(std::make_unique<HelpSupportScreen>(), "HelpSupportScreen"); });
  const auto& current = sl().get<services::AuthService>()->currentUser();
  // Admins pass this test and the next, so they see five rows, managers four and everyone else
  // three, each time followed by the theme switch.
  if (profileIsManager(current)) {
    row("console", "x-office-presentation-symbolic", texts.profileConsole(),
        [this] { push(std::make_unique<ManagementScreen>(), "ManagementScreen"); });
  }
  if (current && current->role() == "admin") {
    // The companies tab, as a page of its own.
    row("health", "network-server-symbolic", texts.profileGlobalHealth(),
        [this] { push(std::make_unique<GlobalUsageDashboard>(0, true), "GlobalUsageDashboard"); });
  }

  auto* themeRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  themeRow->set_border_width(6);
  auto* theme = ui::StateScope::maybeRead<ThemeProvider>(*this);
  // Without a theme holder the light theme is assumed. Icon and label name the theme one would
  // change to, not the current one.
  const bool dark = theme && theme->isDarkMode();
  themeRow->pack_start(*Gtk::make_managed<Gtk::Image>(dark ? "weather-clear-symbolic" : "weather-clear-night-symbolic",
                                                      Gtk::ICON_SIZE_BUTTON),
                       Gtk::PACK_SHRINK);
  themeLabel_ = &profileLabel(dark ? texts.profileLightTheme() : texts.profileDarkTheme());
  themeLabel_->set_xalign(0);
  themeRow->pack_start(*themeLabel_, Gtk::PACK_EXPAND_WIDGET);
  themeSwitch_ = Gtk::make_managed<Gtk::Switch>();
  // On exactly while the light theme is shown.
  themeSwitch_->set_active(!dark);
  themeSwitch_->set_valign(Gtk::ALIGN_CENTER);
  profileSpoken(*themeSwitch_, themeLabel_->get_text());
  // Connected after set_active(), so that giving the switch its starting position does not itself
  // toggle the theme.
  themeSwitch_->property_active().signal_changed().connect([this] {
    // Without a theme holder the switch does nothing.
    if (auto* provider = ui::StateScope::maybeRead<ThemeProvider>(*this)) async::detach(provider->toggleTheme());
  });
  themeRow->pack_start(*themeSwitch_, Gtk::PACK_SHRINK);
  section->pack_start(*themeRow, Gtk::PACK_SHRINK);
  return *section;
}

// Gives null for a tile the last build did not create, such as "shop" when the configuration
// leaves it out, or any tile on the dashboard form. The pointer is good only until the next build,
// so look it up again.
Gtk::Button* ProfileScreen::statTile(const std::string& key) const {
  auto it = tiles_.find(key);
  return it == tiles_.end() ? nullptr : it->second.button;
}

Gtk::Label* ProfileScreen::statValue(const std::string& key) const {
  auto it = tiles_.find(key);
  return it == tiles_.end() ? nullptr : it->second.value;
}

Gtk::Label* ProfileScreen::statLabel(const std::string& key) const {
  auto it = tiles_.find(key);
  return it == tiles_.end() ? nullptr : it->second.label;
}

Gtk::Button* ProfileScreen::settingsRow(const std::string& key) const {
  auto it = settings_.find(key);
  return it == settings_.end() ? nullptr : it->second;
}

// For pages whose result does not matter. Without a navigator above this one, the new page is
// dropped and nothing happens.
void ProfileScreen::push(std::unique_ptr<Gtk::Widget> page, std::string name) {
  auto* navigator = ui::Navigator::of(*this);
  if (!navigator) return;
  ui::RouteSettings settings;
  settings.name = std::move(name);
  navigator->push(std::move(page), std::move(settings));
}

void ProfileScreen::showLanguageDialog() {
  auto* language = ui::StateScope::maybeRead<LanguageProvider>(*this);
  if (!language) return;
  const AppLocalizations* texts = AppLocalizations::of(*this);
  std::string title = texts ? texts->selectLanguage() : "Selecionar Idioma";
  std::string current = language->locale().languageCode();
  // The texts are captured by copy because the builder is moved into the coroutine and may run
  // after this method has returned.
  ui::DialogBuilder<std::string> builder = [title, current](ui::DialogHandle<std::string> handle) {
    return std::make_unique<LanguageDialog>(std::move(handle), title, current);
  };
  // The lambda captures nothing and takes all it needs as parameters. Those are kept in the
  // coroutine's frame, while captures would belong to the lambda object, which is gone once this
  // method returns.
  auto choose = [](ProfileScreen* self, ui::DialogBuilder<std::string> build, std::string now) -> async::Task<void> {
    std::optional<std::string> chosen = co_await ui::showDialog<std::string>(*self, std::move(build));
    // Neither a dismissed dialog nor picking the language already set, say "en" while "en" is
    // active, causes a switch.
    if (!chosen || *chosen == now) co_return;
    // The provider outlives the page; the switch is not waited for.
    if (auto* provider = ui::StateScope::maybeRead<LanguageProvider>(*self))
      async::detach(provider->setLanguage(*chosen));
  };
  // Run in tasks_, which the destructor cancels, so the coroutine does not resume with a pointer
  // to a destroyed page.
  tasks_.spawn(choose(this, std::move(builder), std::move(current)));
}

// Again a coroutine lambda without captures, given the page as a parameter; the same form serves
// the three methods that open upload, editing and console.
void ProfileScreen::openRecharge() {
  auto run = [](ProfileScreen* self) -> async::Task<void> {
    ui::DialogBuilder<bool> build = [](ui::DialogHandle<bool> handle) {
      return std::make_unique<RechargeDialog>(std::move(handle));
    };
    std::optional<bool> done = co_await ui::showDialog<bool>(*self, std::move(build));
    // Only a completed top-up reloads; a dismissal sends nothing.
    if (!done || !*done) co_return;
    if (auto* provider = ui::StateScope::maybeRead<ProfileProvider>(*self))
      async::detach(provider->loadProfile(self->userId_, self->isB2B()));
  };
  tasks_.spawn(run(this));
}

void ProfileScreen::openUpload() {
  auto run = [](ProfileScreen* self) -> async::Task<void> {
    auto* navigator = ui::Navigator::of(*self);
    if (!navigator) co_return;
    ui::RouteSettings settings;
    settings.name = "UploadScreen";
    std::unique_ptr<Gtk::Widget> page = std::make_unique<UploadScreen>();
    std::optional<bool> published = co_await navigator->pushForResult<bool>(std::move(page), std::move(settings));
    // A page closed without publishing gives none or false, and then the list need not be read
    // again.
    if (!published || !*published) co_return;
    if (auto* provider = ui::StateScope::maybeRead<ProfileProvider>(*self))
      async::detach(provider->loadProfile(self->userId_, self->isB2B()));
  };
  tasks_.spawn(run(this));
}

void ProfileScreen::openEditProfile() {
  auto run = [](ProfileScreen* self) -> async::Task<void> {
    auto* navigator = ui::Navigator::of(*self);
    if (!navigator) co_return;
    ui::RouteSettings settings;
    settings.name = "EditProfileScreen";
    std::unique_ptr<Gtk::Widget> page = std::make_unique<EditProfileScreen>();
    std::optional<bool> saved = co_await navigator->pushForResult<bool>(std::move(page), std::move(settings));
    if (!saved || !*saved) co_return;
    // The header shows the signed-in user held by the auth service, so that is what must be read
    // again after saving. The profile provider is not involved.
    co_await sl().get<services::AuthService>()->refreshProfile();
    // The header shows the signed-in user as read at each build.
    self->body_.markNeedsBuild();
  };
  tasks_.spawn(run(this));
}

// Waits for the console to close and then reloads whatever the result, since no answer tells
// whether something was changed there.
void ProfileScreen::openConsole(bool b2bForm) {
  auto run = [](ProfileScreen* self, bool b2b) -> async::Task<void> {
    auto* navigator = ui::Navigator::of(*self);
    if (!navigator) co_return;
    ui::RouteSettings settings;
    settings.name = "ManagementScreen";
    std::unique_ptr<Gtk::Widget> page = std::make_unique<ManagementScreen>();
    co_await navigator->pushForResult<bool>(std::move(page), std::move(settings));
    // Loads with no id, which means the signed-in user, so the provider does not read a visited
    // user as it would with this page's userId_.
    if (auto* provider = ui::StateScope::maybeRead<ProfileProvider>(*self))
      async::detach(provider->loadProfile(std::nullopt, b2b));
  };
  tasks_.spawn(run(this, b2bForm));
}

void ProfileScreen::openFeed() {
  auto* navigator = ui::Navigator::of(*this);
  if (!navigator) return;
  ui::RouteSettings settings;
  settings.name = "VideoFeedScreen";
  // Takes the place of the current page instead of being stacked on it, unlike the pages opened
  // through push().
  navigator->replace(std::make_unique<VideoFeedScreen>(config_), std::move(settings));
}

async::Task<void> ProfileScreen::signOut(async::LifetimeToken::Weak page, ProfileScreen* self) {
  // Run on its own: signing out may rebuild the home page, this one included.
  auto auth = sl().get<services::AuthService>();
  try {
    co_await auth->logout();
  } catch (const std::exception& e) {
    log::warning(std::string("profile: sign-out failed: ") + e.what());
    // After a failed sign-out the user stays on this page and is not sent to the login.
    co_return;
  }
  // From here on, `self` is used, so the token must be tested after the await and not before it.
  if (!page.alive()) co_return;
  auto* navigator = ui::Navigator::of(*self);
  if (!navigator) co_return;
  ui::RouteSettings settings;
  settings.name = "LoginScreen";
  // The login page gets the configuration as it stands after the logout, not this page's config_.
  // Nothing may use `self` after this call, because all pages are removed, this one included.
  navigator->removeAllAndPush(std::make_unique<LoginScreen>(auth->configNotifier().value()), std::move(settings));
}

}  // namespace quorlen::app
