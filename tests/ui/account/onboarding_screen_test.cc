/*
 * Drives the first-start pages in a running app and checks what they show, how they are turned and
 * what replaces them. Most tests go through open(), which picks a tenant if one is given, starts
 * the app and hands back the home page. From there, real widget events are fed in and the result
 * is read from the page index, the button label and the visible texts. The end of the flow is
 * checked against both the navigator stack and the preferences file, and then by a restart on the
 * same data. The colour test is the exception: it builds its screens straight from a
 * configuration, without starting the app.
 */
#include "app/account/onboarding_screen.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/account/login_screen.h"
#include "app/account/register_screen.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/shell/auth_wrapper.h"
#include "platform/storage/preferences_store.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/theme/theme_data.h"
#include "tests/ui/core/root_view_fixture.h"
#include "tests/ui/toolkit/test_events.h"

namespace quorlen::app {
namespace {

class OnboardingScreenTest : public RootViewTest {
 protected:
  // A first start: nothing stored yet (`tenantKey`: none for the public
  // tenant).
  OnboardingScreen& open(std::optional<std::string> tenantKey = std::nullopt) {
    // The tenant has to be chosen before start(), because the home page is built during startup
    // and its pages depend on the tenant.
    if (tenantKey) test::await(sl().get<services::AuthService>()->setTenant(*tenantKey));
    start();
    EXPECT_TRUE(waitForPhase(TamsyApp::Phase::Themed)) << logs.joined();
    auto* screen = dynamic_cast<OnboardingScreen*>(homeScreen());
    if (!screen) throw std::runtime_error("the onboarding pages are not the home page");
    return *screen;
  }

  // Belongs to the shell of the running app, so it can be used only after start(), and a reference
  // to it must not be kept across stop().
  ui::Navigator& navigator() { return app->shell()->navigator(); }

  // The texts of the page the pager shows.
  static std::vector<std::string> shownTexts(OnboardingScreen& screen) {
    // Walks the widget tree depth first, so the texts come in layout order: image at 0, title at
    // 1, description at 2. Tests index into the result on that basis. With no visible page the
    // list stays empty.
    std::vector<std::string> texts;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
      if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) texts.push_back(label->get_text());
      if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
        for (Gtk::Widget* child : container->get_children()) walk(*child);
      }
    };
    if (Gtk::Widget* page = screen.pager().get_visible_child()) walk(*page);
    return texts;
  }

  // The press lands at x = 400, so the area must first have been laid out wider than that. A dx of
  // -300 then ends at x = 100, still inside it. A failed wait leaves only this helper; the calling
  // test goes on.
  void drag(OnboardingScreen& screen, double dx, double dy = 0) {
    Gtk::EventBox& area = screen.swipeArea();
    ASSERT_TRUE(test::pumpUntil([&] { return area.get_allocated_width() > 400; }));
    ui::dragAcross(area, 400, 200, dx, dy);
  }

  // One event of a touchpad gesture, `pause` milliseconds after the last.
  void scroll(OnboardingScreen& screen, GdkScrollDirection direction, double dx = 0, double dy = 0, bool stop = false,
              guint32 pause = 16) {
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    // gdk_event_free() drops a reference on the event's window, so the event needs one of its own.
    // Without g_object_ref() the widget would lose its window's reference.
    event->scroll.window = GDK_WINDOW(g_object_ref(screen.swipeArea().get_window()->gobj()));
    event->scroll.send_event = TRUE;
    // Moves the fixture's clock and stamps the event in one step, so `pause` is the gap to the
    // previous event and not an absolute time.
    event->scroll.time = time += pause;
    event->scroll.direction = direction;
    event->scroll.delta_x = dx;
    event->scroll.delta_y = dy;
    event->scroll.is_stop = stop;
    event->scroll.x = 100;
    event->scroll.y = 100;
    GdkDisplay* display = gdk_display_get_default();
    // A new event has no device, while GTK expects pointer events to carry one, so the seat's
    // pointer is filled in before dispatch.
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }

  // Event clock in milliseconds. It only moves forward, and each test starts again at 1000 with
  // its new fixture.
  guint32 time = 1000;
};

TEST_F(OnboardingScreenTest, PagesFollowTheBusinessModel) {
  struct Case {
    std::optional<std::string> tenantKey;
    std::vector<std::string> titles;
    std::vector<std::string> images;
    std::string firstDescription;
  };
  const std::vector<Case> cases = {
      {std::nullopt,
       {"Bem-vindo ao Quorlen", "Deslize para Navegar", "Curta e Compartilhe"},
       {"🎥", "👆", "\u2764\uFE0F"},
       "Assista vídeos engraçados em um feed infinito."},
      {"DEMO_NICHE_CHEF_KEY",
       {"Bem-vindo à Chef Club", "Compre com um Toque", "Ofertas Exclusivas"},
       {"\U0001F6CD\uFE0F", "🛒", "✨"},
       "Descubra produtos incríveis através de vídeos."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.titles[0]);
    // Each case starts from a fresh locator, so the services and tenant of the previous round do
    // not carry over into the next start.
    resetLocator();
    OnboardingScreen& screen = open(c.tenantKey);
    ASSERT_EQ(screen.pages().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(screen.pages()[i].title, c.titles[i]);
      EXPECT_EQ(screen.pages()[i].image, c.images[i]);
    }
    EXPECT_EQ(shownTexts(screen), (std::vector<std::string>{c.images[0], c.titles[0], c.firstDescription}));
    EXPECT_EQ(screen.nextButton().get_label(), "Próximo");
    // A correct label alone would also pass on a hidden button; drawable means it is both visible
    // and mapped.
    EXPECT_TRUE(screen.nextButton().get_is_drawable());
  }
}

TEST_F(OnboardingScreenTest, DragsKeysAndSwipesMoveOnePageAndTheLastOffersToStart) {
  OnboardingScreen& screen = open();
  struct Step {
    const char* what;
    std::function<void()> act;
    int page;
  };
  // The steps form one chain, each starting on the page the last one left: 0, then 1, 1, 1, 2, 2,
  // 1, 2, 1, 0, 1, 1, 2. Inserting or reordering a step changes the expected page of those after
  // it.
  const std::vector<Step> steps = {
      {"drag to the left", [&] { drag(screen, -300); }, 1},
      {"short drag", [&] { drag(screen, -40); }, 1},
      {"mostly vertical drag", [&] { drag(screen, -200, 400); }, 1},
      {"drag to the left again", [&] { drag(screen, -300); }, 2},
      {"drag past the last page", [&] { drag(screen, -300); }, 2},
      {"Left key", [&] { ui::pressKey(window, GDK_KEY_Left); }, 1},
      {"Right key", [&] { ui::pressKey(window, GDK_KEY_Right); }, 2},
      {"one touchpad swipe back, many events",
       [&] {
         // Six events of -0.6 add up to -3.6, yet only one page may turn, from 2 to 1: events 16
         // ms apart belong to the same gesture.
         for (int i = 0; i < 6; ++i) scroll(screen, GDK_SCROLL_SMOOTH, -0.6);
       },
       1},
      {"its stop, then a second swipe",
       [&] {
         // The stop event ends the previous gesture, so the next two events, -1.2 together, count
         // as a new one and turn page 1 to 0.
         scroll(screen, GDK_SCROLL_SMOOTH, 0, 0, true);
         scroll(screen, GDK_SCROLL_SMOOTH, -0.6);
         scroll(screen, GDK_SCROLL_SMOOTH, -0.6);
       },
       0},
      {"a swipe after a pause, without a stop event",
       [&] {
         // Here the 1000 ms gap alone has to separate the gestures, since no stop event is sent.
         // The second event follows after the usual 16 ms and brings the sum to 1.2.
         scroll(screen, GDK_SCROLL_SMOOTH, 0.6, 0, false, 1000);
         scroll(screen, GDK_SCROLL_SMOOTH, 0.6);
       },
       1},
      {"vertical scrolling", [&] { scroll(screen, GDK_SCROLL_SMOOTH, 0, 3, false, 1000); }, 1},
      {"wheel tilted right", [&] { scroll(screen, GDK_SCROLL_RIGHT); }, 2},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    test::pumpPending();
    // Fatal on purpose: later steps build on this page, so going on after a mismatch would only
    // report follow-up errors.
    ASSERT_EQ(screen.currentPage(), step.page);
    EXPECT_EQ(screen.nextButton().get_label(), step.page == 2 ? "Começar" : "Próximo");
    EXPECT_EQ(shownTexts(screen)[1], screen.pages()[step.page].title);
    // The current dot is twice as wide as the others.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(screen.dotWidth(i), i == step.page ? 16 : 8) << i;
  }
  // Nothing was stored on the way.
  EXPECT_EQ(preferences().getBool("onboarding_completed"), std::nullopt);
  // The bottom route still holds this very screen, so turning pages moved inside the pager and
  // left the navigator stack alone.
  EXPECT_EQ(&navigator().routeAt(0).page(), screen.get_parent());
}

TEST_F(OnboardingScreenTest, StartingStoresTheFlagThenTheRouterTakesThePlaceForGood) {
  // Records, when the stack changes, what the preferences file holds.
  struct Recorder : ui::NavigatorObserver {
    // The file is opened again at the moment of replacement, so the recorder sees what is on disk
    // and not a value the running app merely holds in memory.
    std::filesystem::path file;
    std::vector<std::optional<bool>> storedAtReplace;
    void didReplace(ui::Route& newRoute, ui::Route&) override {
      if (dynamic_cast<AuthWrapper*>(&newRoute.page()))
        storedAtReplace.push_back(storage::PreferencesStore::open(file)->getBool("onboarding_completed"));
    }
  } recorder;
  recorder.file = preferences().path();
  OnboardingScreen& screen = open();
  // The navigator exists only once the app runs, hence after open(). The recorder is a local
  // object and has to be removed again before the test returns.
  navigator().addObserver(recorder);
  screen.nextButton().clicked();
  screen.nextButton().clicked();
  ASSERT_EQ(screen.nextButton().get_label(), "Começar");
  screen.nextButton().clicked();
  // A second press while the flag is written starts nothing more.
  screen.nextButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return dynamic_cast<AuthWrapper*>(&navigator().top()->page()) != nullptr; }))
      << logs.joined();
  test::pumpPending();
  navigator().removeObserver(recorder);
  // Exactly one entry, and it is true: the router was put in place once despite the double press,
  // and the flag was already on disk by then.
  EXPECT_EQ(recorder.storedAtReplace, (std::vector<std::optional<bool>>{true}));

  // Nothing is left to go back to.
  ASSERT_EQ(navigator().depth(), 1u);
  EXPECT_FALSE(navigator().canPop());
  auto& router = static_cast<AuthWrapper&>(navigator().top()->page());
  EXPECT_EQ(router.destination(), AuthWrapper::Destination::Login);
  EXPECT_EQ(router.config().appName(), "Quorlen");
  auto* login = dynamic_cast<LoginScreen*>(router.screen());
  ASSERT_NE(login, nullptr);
  // Login is the only route here, so there is no page a back button could lead to.
  EXPECT_FALSE(login->backButton().get_visible());

  // The next start with the same data goes to the router at once.
  stop();
  start();
  ASSERT_TRUE(waitForPhase(TamsyApp::Phase::Themed)) << logs.joined();
  EXPECT_EQ(homeScreenName(), "LoginScreen");
}

TEST_F(OnboardingScreenTest, AnUnreadableTenantColourGivesTheDefaultSeedOnBothPages) {
  struct Case {
    std::string color;
    ui::Color accent;
  };
  // Six hex digits after '#' are accepted in either case and made opaque: FF8A00 becomes
  // 0xFFFF8A00. Eight digits, a missing '#' or a colour word fall back to the default seed.
  const std::vector<Case> cases = {
      {"#FF8A00", ui::Color(0xFFFF8A00)},         {"#ff8a00", ui::Color(0xFFFF8A00)},
      {"#80FF8A00", ui::ThemeData::kDefaultSeed}, {"FF8A00", ui::ThemeData::kDefaultSeed},
      {"laranja", ui::ThemeData::kDefaultSeed},   {"", ui::ThemeData::kDefaultSeed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color);
    AppConfig::Fields fields;
    fields.primaryColor = c.color;
    // Both screens must resolve the same text to the same accent, so each row is checked on the
    // two of them.
    EXPECT_EQ(OnboardingScreen(AppConfig(fields)).accent(), c.accent);
    EXPECT_EQ(RegisterScreen(AppConfig(fields)).accent(), c.accent);
  }
}

}  // namespace
}  // namespace quorlen::app
