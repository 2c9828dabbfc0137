/*
 * Checks the controls laid over a playing video: which of them appear for a given tenant and
 * video, what they say to the eye and to a screen reader, and what a tap on them does. Many tests
 * run a table of cases, showing a fresh page for each and reading it through overlay() and side(),
 * which follow the fixture's current page. Input comes from clicks, made-up pointer events and the
 * fakes for player, connectivity and downloads. Results are read from widgets, from the navigator
 * and modal layers of the shell, and from what the fakes recorded. Where an effect arrives through
 * the main loop, the test pumps events before it looks.
 */
#include "app/feed/player_overlay.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/app_settings.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/feed/offline_sync_service.h"
#include "app/feed/offline_video_provider.h"
#include "app/feed/offline_video_service.h"
#include "platform/services/clipboard_service.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/widgets/widget_lifetime.h"
#include "tests/ui/feed/player_item_fixture.h"

namespace quorlen::app {
namespace {

using namespace std::chrono_literals;

// An offline state whose downloads are set by the test.
class SettableOfflineState : public OfflineVideoProvider {
 public:
  using OfflineVideoProvider::OfflineVideoProvider;

  bool isDownloaded(const std::string& id) const override { return stored.count(id) > 0; }
  // No entry means that no download is running, which stays distinct from a running one at 0.0.
  std::optional<double> getProgress(const std::string& id) const override {
    auto it = progress.find(id);
    return it == progress.end() ? std::nullopt : std::optional<double>(it->second);
  }
  // Only writes down the request, as "id url public_id". Neither `progress` nor `stored` changes,
  // so the test itself decides when a download starts, advances and ends.
  async::Task<void> downloadVideo(std::string id, std::string url, nlohmann::ordered_json details) override {
    downloads.push_back(id + " " + url + " " + details.value("public_id", std::string()));
    co_return;
  }
  // The id stays in `stored`, so the video still counts as downloaded after a delete was asked
  // for.
  async::Task<void> deleteDownload(std::string id) override {
    deleted.push_back(id);
    co_return;
  }

  // Changing `stored` or `progress` tells nobody. Call notifyListeners() afterwards, or a page
  // already shown keeps its old state.
  std::set<std::string> stored;
  std::map<std::string, double> progress;
  std::vector<std::string> downloads;
  std::vector<std::string> deleted;
};

// These two read what assistive technology is given, which can differ from the visible label.
std::string atkName(Gtk::Widget& widget) { return widget.get_accessible()->get_name(); }
std::string atkHint(Gtk::Widget& widget) { return widget.get_accessible()->get_description(); }

// A primary-button press on the widget's own window, as the pointer gives it.
void tap(Gtk::Widget& widget) {
  // The widget must be realized, as get_window() has nothing to give before that; callers wait
  // until it is mapped.
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  // gdk_event_free() drops a reference on the event's window, so one is taken here to keep the
  // count balanced.
  event->button.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  event->button.button = 1;
  event->button.x = 20;
  event->button.y = 20;
  event->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  // Hands the event straight to the widget and returns once it is handled. No hit test takes
  // place, so a widget lying on top would not intercept it.
  gtk_widget_event(widget.gobj(), event);
  gdk_event_free(event);
}

class PlayerOverlayTest : public PlayerItemTest {
 protected:
  // Looked up through `item` at every call, so after another show() this gives the new page's
  // overlay. A reference kept from before does not follow.
  PlayerOverlay& overlay() { return item->overlay(); }
  PlayerSideColumn& side() { return item->overlay().sideColumn(); }

  // The wait ends on an error as well, so a page that fails to load does not use up the whole
  // timeout. Callers that need playback assert isInitialized() themselves.
  VideoPlayerItem& showReady(VideoPlayerItem::Params p) {
    VideoPlayerItem& page = show(std::move(p));
    EXPECT_TRUE(test::pumpUntil([&] { return page.isInitialized() || page.hasError(); }));
    return page;
  }

  // Gives null while there is no top content or no button with exactly this label, which lets
  // tests poll it until a dialog has opened.
  Gtk::Button* dialogButton(const std::string& label) {
    Gtk::Widget* content = shell->topContent();
    if (!content) return nullptr;
    for (Gtk::Button* button : buttonsIn(*content)) {
      if (button->get_label() == label) return button;
    }
    return nullptr;
  }

  // Clears the message after reading it, so a later isShowing() check cannot be answered by an old
  // one.
  std::string snackBar() {
    EXPECT_TRUE(test::pumpUntil([&] { return shell->messenger().isShowing(); }));
    std::string text = shell->messenger().currentText();
    shell->messenger().clearSnackBars();
    return text;
  }

  // Goes beyond the fixture's config() in that gifts and the shop link can be switched on too; all
  // three flags are off unless asked for.
  static AppConfig tenant(const std::string& model, bool gifts = false, bool shop = false, bool training = false) {
    return AppConfig::fromMap({{"app_name", "Quorlen"},
                               {"model", model},
                               {"primary_color", "#1E5EFF"},
                               {"enable_gifts", gifts},
                               {"enable_shoppable_link", shop},
                               {"enable_training_progress", training}});
  }
};

TEST_F(PlayerOverlayTest, TagLineAndCreatorNameAreShownAsPlainText) {
  struct Case {
    nlohmann::json changes;
    std::string tagLine;
    bool creatorShown;
    std::string creatorLine;
  };
  // A line break follows each dot in a creator name, so "a.b.c" becomes three lines. An empty tag
  // list falls back to "#tamsy #vid". Text that looks like markup must come out letter for letter,
  // and a video without a creator name has no creator button, so its label is not examined.
  const Case cases[] = {
      {{{"tags", {"nr12", "safety"}}, {"creatorName", "ana.silva"}}, "#nr12 #safety", true, "@ana.\nsilva"},
      {{{"tags", nlohmann::json::array()}, {"creatorName", "a.b.c"}}, "#tamsy #vid", true, "@a.\nb.\nc"},
      {{{"tags", {"<b>x</b>"}}, {"creatorName", "<i>bo</i>"}}, "#<b>x</b>", true, "@<i>bo</i>"},
      {{{"tags", {"solo"}}}, "#solo", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tagLine);
    show(params(video(c.changes)));
    EXPECT_EQ(overlay().leftBlock().tagLabel().get_text(), c.tagLine);
    EXPECT_FALSE(overlay().leftBlock().tagLabel().get_use_markup());
    EXPECT_EQ(side().creatorButton().get_visible(), c.creatorShown);
    if (c.creatorShown) {
      EXPECT_EQ(side().creatorLabel().get_text(), c.creatorLine);
      EXPECT_FALSE(side().creatorLabel().get_use_markup());
    }
  }
}

// Follows the controls through an error and back. Being mapped is the measure here, because a
// control can keep its own visible flag while a hidden parent takes it off the screen.
TEST_F(PlayerOverlayTest, ErrorViewHidesEveryControl) {
  VideoPlayerItem& page = showReady(params(video()));
  ASSERT_TRUE(page.isInitialized());
  // Mapping comes with the main loop, so it is awaited. Without this starting point, the checks
  // after the error could pass on controls that had not appeared yet.
  ASSERT_TRUE(test::pumpUntil([&] { return side().reportButton().get_mapped(); }));
  EXPECT_TRUE(overlay().leftBlock().tagLabel().get_mapped());

  player().emitError("decoder failed");
  test::pumpPending();
  EXPECT_TRUE(page.errorView().get_mapped());
  for (Gtk::Widget* control : std::initializer_list<Gtk::Widget*>{
           &side().reportButton(), &side().likeButton(), &overlay().leftBlock().tagLabel(), &overlay().shopButton()}) {
    EXPECT_FALSE(control->get_mapped()) << atkName(*control);
  }

  // Playback going on brings the page and its controls back.
  player().emitPosition(1500ms);
  EXPECT_TRUE(test::pumpUntil([&] { return side().reportButton().get_mapped(); }));
  EXPECT_FALSE(page.errorView().get_mapped());
}

TEST_F(PlayerOverlayTest, LockedVideoStaysPausedOnTapAndInFullScreen) {
  // Unlocked first: the same tap and full-screen view do act on playback.
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "locked" : "unlocked");
    VideoPlayerItem& page = showReady(params(video({{"isLocked", locked}})));
    ASSERT_TRUE(page.isInitialized());
    // Belongs to the page of this pass; the next show() destroys it.
    media::VideoSurface& surface = *page.surface();
    // tap() needs the picture's window, which is there once the picture is mapped.
    ASSERT_TRUE(test::pumpUntil([&] { return surface.picture().get_mapped(); }));
    // An unlocked video starts by itself, a locked one waits.
    EXPECT_EQ(player().playing(), !locked);
    // The tap alone: the control bar a first click builds is not under test.
    surface.setControlsEnabled(false);

    // Two taps in a row: the unlocked video goes from playing to paused to playing, the locked one
    // is paused at all three points.
    tap(surface.picture());
    test::pumpPending();
    EXPECT_FALSE(player().playing()) << "a tap pauses a playing video and never starts a locked one";
    tap(surface.picture());
    test::pumpPending();
    EXPECT_EQ(player().playing(), !locked);

    // Both cases enter full screen from a paused player, so playback found afterwards can only
    // have been started by entering.
    async::detach(player().pause());
    surface.enterFullscreen();
    ASSERT_TRUE(surface.isFullscreen());
    test::pumpPending();
    EXPECT_EQ(player().playing(), !locked) << "entering the full-screen view resumes only an unlocked video";
    // The surface reports full screen, yet the application window keeps its ordinary state.
    EXPECT_FALSE(window.get_window()->get_state() & Gdk::WINDOW_STATE_FULLSCREEN);
    surface.exitFullscreen();
    test::pumpPending();
  }
}

TEST_F(PlayerOverlayTest, LockCoverReturnsOnlyWhenAScreenLiesBelow) {
  for (const bool screenBelow : {true, false}) {
    SCOPED_TRACE(screenBelow ? "a screen below" : "nothing below");
    VideoPlayerItem& page = show(params(video({{"isLocked", true}})));
    // For the second pass, routes are removed from index 0 until a single one is left, which takes
    // away the home page and keeps the locked page.
    ui::Navigator& navigator = shell->navigator();
    while (!screenBelow && navigator.depth() > 1) navigator.removeRoute(navigator.routeAt(0));
    // Measured after the trimming. With a screen below, the depth goes from 2 to 1; with nothing
    // below it is 1 and has to stay 1.
    const size_t depth = navigator.depth();
    ASSERT_TRUE(page.lockCover().get_visible());
    page.lockBackButton().clicked();
    test::pumpPending();
    EXPECT_EQ(navigator.depth(), screenBelow ? depth - 1 : depth);
    if (!screenBelow) {
      // The depth alone would not tell whether the page itself is still the one on show.
      EXPECT_TRUE(ui::WidgetLifetime::pageShown(page));
    }
  }
}

TEST_F(PlayerOverlayTest, ControlsPerBusinessModelAndTenantFlags) {
  struct Case {
    std::string name;
    AppConfig config;
    nlohmann::json changes;
    // Expected visibility of each control, in the order in which the rows list them.
    bool share, download, media, gifts, shop;
  };
  const nlohmann::json withTracks = {{"audioDescriptionUrl", "https://media.example.test/ad.mp3"}};
  const nlohmann::json withProduct = {{"dynamicProduct", {{"id", "p1"}, {"name", "Bota"}}}};
  // Sharing belongs to the social and niche models, downloading to b2b. The media control needs
  // b2b and a track together: the first row has a track but is social, so it stays hidden. The
  // shop button likewise needs both its flag and a product, as the third row shows.
  const Case cases[] = {
      {"social", tenant("social"), withTracks, true, false, false, false, false},
      {"niche with gifts and shop", tenant("niche", true, true), withProduct, true, false, false, true, true},
      {"shop flag without a product", tenant("social", false, true), nlohmann::json::object(), true, false, false,
       false, false},
      {"b2b with tracks", tenant("b2b"), withTracks, false, true, true, false, false},
      {"b2b without tracks", tenant("b2b"), {{"audioDescriptionUrl", ""}}, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show(params(video(c.changes), true, c.config));
    // is_visible() also takes the parents into account, so a control inside a hidden group counts
    // as hidden.
    EXPECT_EQ(side().shareButton().is_visible(), c.share);
    EXPECT_EQ(side().downloadControl().is_visible(), c.download);
    EXPECT_EQ(side().mediaControl().is_visible(), c.media);
    EXPECT_EQ(side().giftsControl().is_visible(), c.gifts);
    EXPECT_EQ(overlay().shopButton().is_visible(), c.shop);
    EXPECT_TRUE(side().reportButton().is_visible());
  }
}

TEST_F(PlayerOverlayTest, FollowButtonAndCreatorTap) {
  // Comes before the first page, as the overlay compares the creator with the signed-in user.
  signIn();
  // The id is asked for at run time because the account lives in the test backend.
  const std::string me = sl().get<services::AuthService>()->currentUser()->id();
  struct Case {
    std::string name;
    nlohmann::json changes;
    bool follow;
    bool opensProfile;
  };
  // One's own video offers no follow button but still opens the profile. A creator name without an
  // id gives neither, since there is no profile to go to.
  const Case cases[] = {
      {"another creator", {{"creatorId", "u-other"}, {"creatorName", "bia"}}, true, true},
      {"own video", {{"creatorId", me}, {"creatorName", "ana"}}, false, true},
      {"no creator id", {{"creatorName", "anon"}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show(params(video(c.changes)));
    EXPECT_EQ(side().followButton().is_visible(), c.follow);
    // Read after show(), which has itself added a route; only the effect of the tap is compared.
    const size_t depth = shell->navigator().depth();
    side().creatorButton().clicked();
    test::pumpPending();
    EXPECT_EQ(shell->navigator().depth(), depth + (c.opensProfile ? 1 : 0));
    // Closes the profile, so the next case does not start on top of it.
    if (c.opensProfile) shell->navigator().pop();
    test::pumpPending();
  }
}

TEST_F(PlayerOverlayTest, ShareCopiesTheLinkAndConfirmsOnlyWhileThePageIsShown) {
  // The settings are replaced for the whole process, not for one page, hence restoreDefaults() at
  // the end of the test.
  AppSettings settings;
  settings.shareBaseUrl = "https://share.example.test";
  AppSettings::replace(settings);
  auto clipboard = sl().get<services::ClipboardService>();

  // The id holds a space and a slash on purpose. They have to arrive as %20 and %2F, otherwise the
  // slash would split the id into two path segments.
  show(params(video({{"public_id", "vid 7/a"}})));
  side().shareButton().clicked();
  EXPECT_EQ(test::await(clipboard->getText()), "https://share.example.test/video/vid%207%2Fa");
  EXPECT_EQ(snackBar(), "Link copiado! Cole para compartilhar o vídeo.");

  // Taken off the navigator: the link is still copied, but no message shows.
  show(params(video({{"public_id", "vid-8"}})));
  // Leaving the navigator does not destroy the page object, which `item` still owns, so its
  // overlay can still be called.
  shell->navigator().pop();
  overlay().copyShareLink();
  EXPECT_EQ(test::await(clipboard->getText()), "https://share.example.test/video/vid-8");
  // snackBar() has removed the first message, so anything showing now would come from this second
  // copy.
  EXPECT_FALSE(shell->messenger().isShowing());
  AppSettings::restoreDefaults();
}

TEST_F(PlayerOverlayTest, ShopChecksConnectivityBeforeTheProductSheet) {
  struct Case {
    std::string name;
    nlohmann::json changes;
    std::string productName;
    // Empty when the product is known only by its link.
    std::optional<std::string> productId;
  };
  const Case cases[] = {
      {"product record", {{"dynamicProduct", {{"id", "p1"}, {"name", "Bota"}}}}, "Bota", "p1"},
      {"link only", {{"shoppableLink", "https://shop.example.test/x"}}, "Guia", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nlohmann::json changes = c.changes;
    // The title differs from the product name "Bota" so that the two sources can be told apart: a
    // product record supplies its own name and id, while a bare link falls back to the title and
    // has no id.
    changes["titulo"] = "Guia";
    show(params(video(changes), true, tenant("social", false, true)));
    std::vector<std::pair<std::string, std::optional<std::string>>> opened;
    overlay().signalOpenProduct().connect(
        [&](std::string name, std::optional<std::string> id) { opened.emplace_back(name, id); });

    // Offline comes first: the tap must end in a notice, with the open signal not sent.
    connectivity->set(services::ConnectivityResult::None);
    overlay().shopButton().clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return dialogButton("Entendi") != nullptr; }));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(shell->topContent()->get_accessible()->get_name(), "Recurso Indisponível");
    dialogButton("Entendi")->clicked();
    // The next tap waits until the notice is gone, so that the modal count further down counts the
    // product sheet alone.
    ASSERT_TRUE(test::pumpUntil([&] { return shell->modalCount() == 0; }));

    connectivity->set(services::ConnectivityResult::Wifi);
    overlay().shopButton().clicked();
    // Checked right after the click with no pumping in between, so the signal has to be sent while
    // the click is handled.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, c.productName);
    EXPECT_EQ(opened[0].second, c.productId);
    // The page answers with the product sheet.
    ASSERT_TRUE(test::pumpUntil([&] { return shell->modalCount() == 1; }));
    // Takes the sheet away, so the next case starts with no modal open.
    ASSERT_TRUE(shell->dismissTop());
    ASSERT_TRUE(test::pumpUntil([&] { return shell->modalCount() == 0; }));
  }
}

TEST_F(PlayerOverlayTest, DownloadControlFollowsTheOfflineState) {
  auto state = std::make_shared<SettableOfflineState>(*sl().get<services::OfflineVideoService>(),
                                                      *sl().get<services::OfflineSyncService>(), connectivity);
  // Has to be set before the page first asks for its offline state. The test keeps `state` as
  // well, to reach the fields that the base type lacks.
  offlineState = state;
  const VideoModel v = video();
  show(params(v, true, tenant("b2b")));
  ASSERT_TRUE(side().downloadControl().is_visible());
  // The icon, or the progress ring while a download runs: never both.
  auto shows = [&](bool ring) {
    // Tests whether the widgets are mapped, so callers pump pending events after a change before
    // they use it.
    EXPECT_EQ(side().downloadRing().get_mapped(), ring);
    EXPECT_EQ(side().downloadIcon().get_mapped(), !ring);
  };
  shows(false);
  EXPECT_EQ(side().downloadLabel().get_text(), "Baixar");
  EXPECT_EQ(atkName(side().downloadButton()), "Baixar vídeo");
  side().downloadButton().clicked();
  // The entry reads id, address, then the public_id found in the details, which shows that the
  // video's own record was passed along.
  EXPECT_EQ(state->downloads, (std::vector<std::string>{"vid-1 " + v.url() + " vid-1"}));

  // The percentage is cut, not rounded: 0.426 gives 42.6 and is shown as "42%".
  state->progress["vid-1"] = 0.426;
  state->notifyListeners();
  // The label changes within notifyListeners() itself; swapping icon and ring needs the main loop,
  // hence the pumping that follows.
  EXPECT_EQ(side().downloadLabel().get_text(), "42%");
  test::pumpPending();
  shows(true);
  side().downloadButton().clicked();
  EXPECT_EQ(state->downloads.size(), 1u) << "no second download while one runs";

  // A finished download has no progress entry and is stored. Both are changed before the one
  // notification, so the page sees no state in between.
  state->progress.clear();
  state->stored.insert("vid-1");
  state->notifyListeners();
  EXPECT_EQ(side().downloadLabel().get_text(), "Baixado");
  test::pumpPending();
  shows(false);
  EXPECT_EQ(atkName(side().downloadButton()), "Vídeo baixado");
  EXPECT_EQ(atkHint(side().downloadButton()), "Excluir este vídeo do armazenamento local");
  // Cancelling goes first and must leave the download alone. Both rounds find the video still
  // stored, so the button opens the question each time, and the single entry in `deleted` at the
  // end comes from "Excluir".
  for (const std::string choice : {"Cancelar", "Excluir"}) {
    side().downloadButton().clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return dialogButton(choice) != nullptr; }));
    EXPECT_EQ(shell->topContent()->get_accessible()->get_name(), "Remover Download");
    dialogButton(choice)->clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return shell->modalCount() == 0; }));
    test::pumpPending();
  }
  EXPECT_EQ(state->deleted, (std::vector<std::string>{"vid-1"}));
}

TEST_F(PlayerOverlayTest, SideControlsCarryTheirLabelsAndHints) {
  show(params(video({{"likes", 11}, {"isLiked", true}, {"commentsCount", 4}}), true, tenant("social", true)));
  // Holds plain pointers into the page now shown, so the table must not be used after the next
  // show().
  struct Case {
    Gtk::Widget* control;
    std::string name;
    std::string hint;
  };
  const Case cases[] = {
      {&side().likeButton(), "Curtir vídeo", "Dê dois toques para curtir ou descurtir este vídeo"},
      {&side().commentsButton(), "Comentários", "Abrir comentários do vídeo"},
      {&side().giftsButton(), "Enviar presentes", "Enviar presentes ou gratificações ao criador"},
      {&side().shareButton(), "Compartilhar vídeo", "Copiar link de compartilhamento para área de transferência"},
      {&side().reportButton(), "Denunciar conteúdo", "Reportar problemas de compliance ou qualidade neste vídeo"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(atkName(*c.control), c.name);
    EXPECT_EQ(atkHint(*c.control), c.hint);
    // Custom controls must still announce themselves as buttons. Either role will do, because the
    // like control has an on and off state and the others do not.
    const Atk::Role role = c.control->get_accessible()->get_role();
    EXPECT_TRUE(role == Atk::ROLE_PUSH_BUTTON || role == Atk::ROLE_TOGGLE_BUTTON) << c.name;
  }
  EXPECT_EQ(side().likesLabel().get_text(), "11");
  EXPECT_TRUE(side().likeButton().get_active()) << "liked";
  EXPECT_EQ(side().commentsLabel().get_text(), "4");

  // A tap reports the wish; what shows changes only when a reply is set.
  int likes = 0;
  side().signalLike().connect([&] { ++likes; });
  // A Gtk toggle button flips by itself when clicked. The button still being active afterwards
  // shows that the column keeps the liked state until it is told otherwise.
  side().likeButton().clicked();
  EXPECT_EQ(likes, 1);
  EXPECT_TRUE(side().likeButton().get_active());
  EXPECT_EQ(side().likesLabel().get_text(), "11");

  // The pulse runs for 500 ms when asked for, then stops.
  EXPECT_FALSE(side().pulsing());
  // The two steps land on either side of the limit: 480 ms is still inside the 500, and 40 more
  // make 520.
  side().pulseLike();
  clock.advance(480ms);
  EXPECT_TRUE(side().pulsing());
  clock.advance(40ms);
  EXPECT_FALSE(side().pulsing());

  // Comments off: dimmed, "OFF" instead of the count, no tap action.
  show(params(video({{"allowComments", false}, {"commentsCount", 4}})));
  int opened = 0;
  side().signalComments().connect([&] { ++opened; });
  // The button can still be clicked and keeps a hint that explains why; it is the signal that must
  // not come. The count of 4 in the video data is hidden behind the "OFF" label.
  side().commentsButton().clicked();
  EXPECT_EQ(opened, 0);
  EXPECT_TRUE(side().commentsOffLabel().is_visible());
  EXPECT_FALSE(side().commentsLabel().is_visible());
  EXPECT_EQ(atkHint(side().commentsButton()), "Comentários desativados para este vídeo");
}

TEST_F(PlayerOverlayTest, AiBadgeFollowsTheActiveLanguage) {
  // The flag alone decides whether the badge is there, so its absence is checked before any text.
  show(params(video({{"isAiGenerated", false}})));
  EXPECT_FALSE(overlay().leftBlock().aiBadge().is_visible());

  show(params(video({{"isAiGenerated", true}})));
  ASSERT_TRUE(overlay().leftBlock().aiBadge().is_visible());
  // With no localization scope installed, the badge has to fall back to its built-in Portuguese
  // text instead of staying empty.
  EXPECT_EQ(overlay().leftBlock().aiBadgeLabel().get_text(), "Conteúdo IA") << "no language installed";
  EXPECT_EQ(overlay().leftBlock().aiBadge().get_tooltip_text(), "Conteúdo gerado com assistência de IA (EU AI Act)");

  // Installed before the next show(), so the new page is built with a language in place.
  LocalizationScope l10n(*shell, Locale("pt"));
  show(params(video({{"isAiGenerated", true}})));
  const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
      {"pt",
       {"Conteúdo Gerado por IA",
        "Este conteúdo de treinamento foi criado com assistência de IA, em conformidade com o Marco Legal de IA e EU "
        "AI Act."}},
      {"en",
       {"AI-Generated Content",
        "This training content was created with AI assistance in compliance with the EU AI Act & Transparency "
        "regulations."}},
      {"es",
       {"Contenido Generado por IA",
        "Este contenido de formación fue creado con asistencia de IA en cumplimiento del EU AI Act y normativas de "
        "transparencia."}},
      {"fr",
       {"Contenu Généré par IA",
        "Ce contenu de formation a été créé avec l'assistance de l'IA en conformité avec le règlement européen EU AI "
        "Act."}},
  };
  // No new page is shown inside the loop: label and tooltip of the page on screen have to change
  // as soon as the locale is set.
  for (const auto& [language, texts] : cases) {
    SCOPED_TRACE(language);
    l10n.setLocale(Locale(language));
    EXPECT_EQ(overlay().leftBlock().aiBadgeLabel().get_text(), texts.first);
    EXPECT_EQ(overlay().leftBlock().aiBadge().get_tooltip_text(), texts.second);
  }
  // `l10n` is a local and ends with this test body, before the fixture's destructor runs. The page
  // that follows its language is destroyed first, so it does not outlive the scope.
  item.reset();
}

TEST_F(PlayerOverlayTest, ProgressBarOnlyWithTrainingAndAKnownDuration) {
  for (const bool training : {false, true}) {
    SCOPED_TRACE(training ? "training" : "no training");
    VideoPlayerItem& page = showReady(params(video(), true, tenant("b2b", false, false, training)));
    ASSERT_TRUE(page.isInitialized());
    PlayerProgressBar& bar = overlay().progressBar();
    // A fraction needs a duration to divide by, so the bar stays hidden even with training on.
    EXPECT_FALSE(bar.get_visible()) << "no duration yet";
    // 20 of 80 seconds gives 0.25. The fraction is worked out with training off as well; the
    // tenant's flag only decides whether the bar is seen.
    player().emitDuration(80000ms);
    player().emitPosition(20000ms);
    EXPECT_EQ(bar.get_visible(), training);
    EXPECT_DOUBLE_EQ(bar.fraction(), 0.25);
    // A position past the end would give 90 / 80 = 1.125, and the bar has to stop at 1.0.
    player().emitPosition(90000ms);
    EXPECT_DOUBLE_EQ(bar.fraction(), 1.0);
  }
}

}  // namespace
}  // namespace quorlen::app
