// The program's pages with the demo data, read as a screen reader reads them:
// on every structure change it asks each child of each showing node for its
// states, role, name and text, keeps what it met, and asks those again
// later, after their pages, popovers and rows are gone.

#include <atk/atk.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "app/account/edit_profile_screen.h"
#include "app/account/login_screen.h"
#include "app/account/privacy_screen.h"
#include "app/account/profile_screen.h"
#include "app/account/ranking_screen.h"
#include "app/commerce/catalog_screen.h"
#include "app/commerce/manager_reward_approvals_screen.h"
#include "app/console/management_provider.h"
#include "app/console/management_screen.h"
#include "app/core/locator/service_locator.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/services/auth_service.h"
#include "app/creation/ai_curator_dashboard_screen.h"
#include "app/creation/ai_draft_edit_screen.h"
#include "app/creation/batch_upload_screen.h"
#include "app/creation/content_factory_provider.h"
#include "app/creation/content_factory_screen.h"
#include "app/creation/upload_screen.h"
#include "app/feed/video_feed_screen.h"
#include "app/learning/ai_chat_screen.h"
#include "app/learning/micro_challenge_screen.h"
#include "app/learning/my_learning_hub_screen.h"
#include "app/learning/notifications_screen.h"
#include "app/learning/track_timeline_screen.h"
#include "app/shell/auth_wrapper.h"
#include "platform/media/fake_media_player_factory.h"
#include "platform/ui/overlays/overlay_host.h"
#include "platform/ui/state/state_scope.h"
#include "tests/backend/demo_data.h"
#include "tests/ui/core/draft_review_page.h"
#include "tests/ui/core/every_modal.h"
#include "tests/ui/core/root_view_fixture.h"
#include "tests/ui/core/untranslated_texts.h"

namespace quorlen::app {
namespace {

// Toolkit criticals and warnings, wherever they come from.
class ToolkitComplaints {
 public:
  ToolkitComplaints() {
    for (const char* domain : kDomains)
      ids_.push_back(g_log_set_handler(
          domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
          [](const gchar* domain, GLogLevelFlags, const gchar* message, gpointer self) {
            static_cast<ToolkitComplaints*>(self)->lines.push_back(std::string(domain ? domain : "") + ": " + message);
          },
          this));
  }
  ~ToolkitComplaints() {
    for (std::size_t i = 0; i < ids_.size(); ++i) g_log_remove_handler(kDomains[i], ids_[i]);
  }
  std::vector<std::string> lines;

 private:
  static constexpr const char* kDomains[] = {"Gtk", "Gdk", "Atk", "GLib", "GLib-GObject"};
  std::vector<guint> ids_;
};

std::string describe(AtkObject* node) {
  std::string text = G_OBJECT_TYPE_NAME(node);
  if (GTK_IS_ACCESSIBLE(node)) {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(node));
    text += widget ? std::string(" of ") + G_OBJECT_TYPE_NAME(widget) : " of a destroyed widget";
  }
  return text;
}

// What a screen reader asks of the program, in process.
class ScreenReader {
 public:
  ScreenReader() {
    // Structure changes name the nodes a screen reader asks about next.
    for (const char* event : {"Gtk:AtkObject:children-changed", "Gtk:AtkObject:state-change"})
      listeners_.push_back(atk_add_global_event_listener(&ScreenReader::onEvent, event));
    current() = this;
  }
  ~ScreenReader() {
    for (guint id : listeners_) atk_remove_global_event_listener(id);
    current() = nullptr;
    for (AtkObject* node : held_) g_object_unref(node);
  }

  // Every child of every showing node below `root`.
  void readAloud(AtkObject* root, const std::string& where) {
    where_ = where;
    askAboutNamed();
    const int count = atk_object_get_n_accessible_children(root);
    for (int i = 0; i < count; ++i) {
      AtkObject* child = atk_object_ref_accessible_child(root, i);
      if (!child) continue;
      via_ = std::string("child of ") + describe(root);
      const bool showing = ask(child);
      hold(child);
      if (showing) readAloud(child, where);
    }
  }

  // Asks again about every node met so far.
  void askAgain(const std::string& where) {
    where_ = where;
    askAboutNamed();
    via_ = "held";
    const std::vector<AtkObject*> met = held_;
    for (AtkObject* node : met) ask(node);
  }

  std::size_t met() const { return held_.size(); }
  std::vector<std::string> faults;
  // The names and texts of the nodes that showed when asked.
  std::set<std::string> heard;
  // Controls that showed with neither a name nor a label naming them.
  std::vector<std::string> unnamed;

 private:
  static ScreenReader*& current() {
    static ScreenReader* reader = nullptr;
    return reader;
  }

  static gboolean onEvent(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    ScreenReader* reader = current();
    if (!reader || count < 1) return TRUE;
    // The changed child of children-changed, else the node itself.
    gpointer node = count >= 3 && G_VALUE_HOLDS_POINTER(&values[2]) ? g_value_get_pointer(&values[2])
                                                                    : g_value_get_object(&values[0]);
    if (ATK_IS_OBJECT(node)) reader->named_.push_back(ATK_OBJECT(g_object_ref(node)));
    return TRUE;
  }

  // Read after the emission, as the bus delivers it.
  void askAboutNamed() {
    auto named = std::move(named_);
    named_.clear();
    via_ = "event";
    for (AtkObject* node : named) {
      ask(node);
      hold(node);
    }
  }

  void hold(AtkObject* node) {
    if (seen_.insert(node).second) {
      held_.push_back(node);
    } else {
      g_object_unref(node);
    }
  }

  // Whether the node shows.
  bool ask(AtkObject* node) {
    AtkStateSet* states = atk_object_ref_state_set(node);
    if (!ATK_IS_STATE_SET(states)) {
      const gchar* name = atk_object_get_name(node);
      faults.push_back(where_ + ": no state set from " + describe(node) + " \"" + (name ? name : "") + "\" via " +
                       via_);
      return false;
    }
    const bool showing = atk_state_set_contains_state(states, ATK_STATE_SHOWING) &&
                         !atk_state_set_contains_state(states, ATK_STATE_DEFUNCT);
    g_object_unref(states);
    const AtkRole role = atk_object_get_role(node);
    const gchar* name = atk_object_get_name(node);
    if (showing && name && *name) heard.insert(name);
    if (showing && (!name || !*name) && isControl(role) && !isLabelled(node))
      unnamed.push_back(where_ + ": " + atk_role_get_name(role) + " " + describe(node));
    atk_object_get_index_in_parent(node);
    if (ATK_IS_TEXT(node)) {
      gchar* text = atk_text_get_text(ATK_TEXT(node), 0, -1);
      if (showing && text && *text) heard.insert(text);
      g_free(text);
    }
    return showing;
  }

  static bool isControl(AtkRole role) {
    switch (role) {
      case ATK_ROLE_PUSH_BUTTON:
      case ATK_ROLE_TOGGLE_BUTTON:
      case ATK_ROLE_CHECK_BOX:
      case ATK_ROLE_RADIO_BUTTON:
      case ATK_ROLE_COMBO_BOX:
      case ATK_ROLE_ENTRY:
      case ATK_ROLE_PASSWORD_TEXT:
      case ATK_ROLE_SPIN_BUTTON:
      case ATK_ROLE_SLIDER:
      case ATK_ROLE_LINK:
      case ATK_ROLE_MENU_ITEM:
      case ATK_ROLE_CHECK_MENU_ITEM:
      case ATK_ROLE_RADIO_MENU_ITEM:
      case ATK_ROLE_PAGE_TAB:
        return true;
      default:
        return false;
    }
  }

  static bool isLabelled(AtkObject* node) {
    AtkRelationSet* relations = atk_object_ref_relation_set(node);
    if (!relations) return false;
    const bool labelled = atk_relation_set_contains(relations, ATK_RELATION_LABELLED_BY);
    g_object_unref(relations);
    return labelled;
  }

  std::vector<guint> listeners_;
  std::vector<AtkObject*> held_;
  std::set<AtkObject*> seen_;
  std::vector<AtkObject*> named_;
  std::string where_;
  std::string via_;
};

std::vector<Gtk::MenuButton*> menuButtons(Gtk::Widget& widget) {
  std::vector<Gtk::MenuButton*> found;
  if (!widget.get_mapped()) return found;
  if (auto* button = dynamic_cast<Gtk::MenuButton*>(&widget); button && button->get_popover()) found.push_back(button);
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      auto below = menuButtons(*child);
      found.insert(found.end(), below.begin(), below.end());
    }
  }
  return found;
}

class ScreenReaderWalkTest : public RootViewTest {
 protected:
  ScreenReaderWalkTest() {
    test::installDemoData(backend);
    window.set_default_size(1280, 720);
    playerFactory = std::make_shared<media::FakeMediaPlayerFactory>();
  }

  void signInAs(const std::string& email) {
    resetLocator();
    test::await(preferences().setBool("onboarding_completed", true));
    ASSERT_EQ(test::await(sl().get<services::AuthService>()->login(email, kPassword)), std::nullopt);
    start();
    ASSERT_TRUE(waitForPhase(TamsyApp::Phase::Themed)) << logs.joined();
    ASSERT_TRUE(test::pumpUntil([&] { return window.get_mapped() && homeScreen() && homeScreen()->get_mapped(); }));
    settle();
    read("home");
  }

  void settle() {
    for (int round = 0; round < 4; ++round) {
      backend.roundTrip();
      test::pumpPending();
    }
  }

  void read(const std::string& where) { reader.readAloud(gtk_widget_get_accessible(GTK_WIDGET(window.gobj())), where); }

  // Opens the page, reads it, opens and closes each of its menus, reads it
  // again, leaves it; then asks again about all that was met. A page whose
  // rows carry menus is read once they are on screen.
  void visit(const std::string& name, const std::function<std::unique_ptr<Gtk::Widget>()>& make,
             bool hasMenus = false) {
    ui::Navigator& navigator = app->shell()->navigator();
    navigator.push(make(), ui::RouteSettings{name, {}});
    settle();
    if (hasMenus) {
      EXPECT_TRUE(test::pumpUntil([&] { return !menuButtons(navigator.top()->page()).empty(); }))
          << name << " never showed its menus";
    }
    read(name);
    // A few menus per page: rows of one list carry the same menu.
    auto menus = menuButtons(navigator.top()->page());
    if (menus.size() > 3) menus.resize(3);
    for (Gtk::MenuButton* button : menus) {
      button->set_active(true);
      test::pumpPending();
      ++menusOpened;
      read(name + " with a menu open");
      button->set_active(false);
      test::pumpPending();
      read(name + " with the menu closed");
    }
    navigator.pop();
    settle();
    reader.askAgain("after " + name);
    read("back from " + name);
  }

  // Opens the page with every reply kept back, reads it while it loads and
  // leaves it; the replies arrive once it is gone. A page that shows what
  // the home page already loaded asks for nothing (`asks` false).
  void leaveWhileLoading(const std::string& name, const std::function<std::unique_ptr<Gtk::Widget>()>& make,
                         bool asks = true) {
    ui::Navigator& navigator = app->shell()->navigator();
    const std::size_t before = backend.requestCount();
    backend.keepRepliesBack();
    navigator.push(make(), ui::RouteSettings{name, {}});
    test::pumpPending();
    if (asks) {
      EXPECT_TRUE(backend.waitForRequests(before + 1)) << name << " asked for nothing";
    } else {
      backend.roundTrip();
    }
    read(name + " while loading");
    navigator.pop();
    test::pumpPending();
    backend.releaseKeptReplies();
    settle();
    reader.askAgain("after " + name + " was left while loading");
    read("back from " + name);
  }

  using Pages = std::vector<std::pair<std::string, std::function<std::unique_ptr<Gtk::Widget>()>>>;

  // Opens `pages` one above the other with every reply kept back, then
  // `switchSession` moves to another user or company. The first session's
  // replies arrive only once the pages of the next are loaded and open, one
  // above the other; each is read as it comes back on top, and only what is
  // read then counts as heard.
  void switchWhileLoading(const Pages& pages, const std::function<void()>& switchSession, const Pages& nextPages,
                          const std::function<bool()>& nextLoaded = nullptr) {
    ui::Navigator& navigator = app->shell()->navigator();
    const std::size_t before = backend.requestCount();
    backend.keepRepliesBack();
    for (const auto& [name, make] : pages) navigator.push(make(), ui::RouteSettings{name, {}});
    test::pumpPending();
    // Pages that share a holder share its requests.
    EXPECT_TRUE(backend.waitForRequests(before + pages.size() / 2)) << "the pages asked for almost nothing";
    backend.stopKeepingRepliesBack();
    switchSession();
    settle();
    for (const auto& [name, make] : nextPages) {
      navigator.push(make(), ui::RouteSettings{name, {}});
      settle();
    }
    // What the next session's pages show is in its state before the late
    // replies come: a check on what is heard after them would depend on
    // when each page draws its rows.
    if (nextLoaded) {
      ASSERT_TRUE(test::pumpUntil(nextLoaded)) << "the next session's pages never loaded";
    }
    reader.heard.clear();
    backend.releaseKeptReplies();
    settle();
    while (navigator.depth() > 1) {
      read("after the switch, " + navigator.top()->settings().name);
      navigator.pop();
      settle();
    }
    read("after the switch, home");
  }

  // Signs out from the top page and `next` in on the sign-in page that
  // follows.
  void signOutAndIn(const std::function<void(Gtk::Widget& top)>& signOut, const std::string& next) {
    ui::Navigator& navigator = app->shell()->navigator();
    signOut(navigator.top()->page());
    LoginScreen* login = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
      login = navigator.depth() == 1 ? dynamic_cast<LoginScreen*>(&navigator.top()->page()) : nullptr;
      return login && login->get_mapped();
    })) << logs.joined();
    login->emailEntry().set_text(next);
    login->passwordEntry().set_text(kPassword);
    login->signInButton().clicked();
    ASSERT_TRUE(test::pumpUntil([&] {
      auto* router = dynamic_cast<AuthWrapper*>(&navigator.top()->page());
      return router && router->screen() && router->screen()->get_mapped();
    })) << logs.joined();
  }

  // The operator simulates the company of `apiKey` from the console on top.
  void simulate(const std::string& apiKey, const std::string& name) {
    auto* console = dynamic_cast<ManagementScreen*>(&app->shell()->navigator().top()->page());
    ASSERT_NE(console, nullptr);
    console->handleImpersonateCompany(apiKey, name);
    ASSERT_TRUE(test::pumpUntil([&] { return sl().get<services::AuthService>()->currentApiKey() == apiKey; }))
        << logs.joined();
  }

  // Shows a modal above the top page, reads it, closes it as Escape does
  // (or through its slot or cancel button when it refuses), and reads what
  // is left.
  void visitModal(const std::string& name, const test::ModalToOpen::Open& open,
                  const std::set<std::string>& keptPortuguese = {}) {
    Gtk::Widget& context = app->shell()->navigator().top()->page();
    ui::OverlayHost* host = ui::OverlayHost::of(context);
    ASSERT_NE(host, nullptr);
    const std::size_t before = host->modalCount();
    std::shared_ptr<ui::ResultSlot> slot = open(context);
    settle();
    EXPECT_EQ(host->modalCount(), before + 1) << name << " did not open";
    read(name);
    if (Gtk::Widget* content = host->topContent(); content && !untranslatedForms.empty()) {
      EXPECT_EQ(test::untranslatedTexts(*content->get_parent(), untranslatedForms, keptPortuguese), "") << name;
    }
    test::closeTopModal(*host, slot);
    settle();
    EXPECT_EQ(host->modalCount(), before) << name << " did not close";
    reader.askAgain("after " + name);
    read("back from " + name);
  }

  // Whether the console's state holds the employee of this e-mail.
  bool consoleLists(const std::string& email) {
    auto* provider = ui::StateScope::maybeRead<ManagementProvider>(app->shell()->navigator().top()->page());
    if (!provider) return false;
    for (const auto& employee : provider->employees()) {
      if (employee.is_object() && employee.value("email", "") == email) return true;
    }
    return false;
  }

  void expectNothingHeardOf(std::initializer_list<const char*> former) {
    for (const std::string& text : reader.heard) {
      for (const char* part : former)
        EXPECT_EQ(text.find(part), std::string::npos) << "\"" << text << "\" shown after the switch";
    }
  }

  void expectClean() {
    reader.askAgain("at the end");
    std::string all;
    for (const auto& fault : reader.faults) all += fault + "\n";
    EXPECT_TRUE(reader.faults.empty()) << reader.faults.size() << " nodes without states:\n" << all;
    std::string unnamed;
    for (const auto& control : reader.unnamed) unnamed += control + "\n";
    EXPECT_TRUE(reader.unnamed.empty()) << reader.unnamed.size() << " controls without a name:\n" << unnamed;
    EXPECT_EQ(complaints.lines, std::vector<std::string>{});
    EXPECT_GT(reader.met(), 100u) << "the walk met almost nothing";
  }

  ToolkitComplaints complaints;
  ScreenReader reader;
  // Set while a language other than Portuguese is on: what may not show.
  std::set<std::string> untranslatedForms;
  int menusOpened = 0;
};

TEST_F(ScreenReaderWalkTest, LearnerPagesAnswerEveryQuestionOfAScreenReader) {
  signInAs("bruno@acme.demo");
  visit("ranking", [] { return std::make_unique<RankingScreen>(); });
  visit("catalog", [] { return std::make_unique<CatalogScreen>(); });
  const AppConfig config = sl().get<services::AuthService>()->configNotifier().value();
  visit("learning-hub", [config] { return std::make_unique<MyLearningHubScreen>(config, 0); });
  visit("track-timeline", [] { return std::make_unique<TrackTimelineScreen>("track-integracao"); });
  visit("micro-challenge", [] { return std::make_unique<MicroChallengeScreen>(); });
  visit("notifications", [this, config] { return std::make_unique<NotificationsScreen>(config, clock); });
  const AppConfig social = config;
  visit("profile", [social] { return std::make_unique<ProfileScreen>(social, "social-user"); });
  expectClean();
}

TEST_F(ScreenReaderWalkTest, ConsoleTabsAnswerEveryQuestionOfAScreenReader) {
  signInAs("carla@acme.demo");
  for (const char* tab : {"tabCompliance", "tabBilling", "tabEmployees", "tabContent", "tabBranding"}) {
    visit(
        std::string("console-") + tab, [tab] { return std::make_unique<ManagementScreen>(tab); },
        std::string_view(tab) == "tabEmployees");
  }
  // The employees' action menus: popovers opened, closed and left.
  EXPECT_GT(menusOpened, 0);
  expectClean();
}

TEST_F(ScreenReaderWalkTest, SocialFeedAnswersEveryQuestionOfAScreenReader) {
  signInAs("ana@quorlen.demo");
  const AppConfig social = sl().get<services::AuthService>()->configNotifier().value();
  visit("profile-ana", [social] { return std::make_unique<ProfileScreen>(social, "social-user"); });
  expectClean();
}

TEST_F(ScreenReaderWalkTest, MoreConsoleTabsAnswerEveryQuestionOfAScreenReader) {
  signInAs("carla@acme.demo");
  for (const char* tab : {"tabTracks", "tabOjt", "tabSecurity", "tabNudges", "tabRewards", "tabModeration",
                          "tabSkillGap", "tabCatalog"}) {
    visit(std::string("console-") + tab, [tab] { return std::make_unique<ManagementScreen>(tab); });
  }
  // The editors of generated content: a draft's review, both its tabs, and
  // the factory's script.
  visit("ai-draft", [this] {
    auto page = test::draftReviewPage(true, app->shell()->navigator());
    static_cast<AiDraftEditScreen&>(*page).tabs().set_current_page(1);
    return page;
  });
  visit("ai-draft-bare", [this] { return test::draftReviewPage(false, app->shell()->navigator()); });
  auto& factory = ui::StateScope::read<ContentFactoryProvider>(*app);
  EXPECT_TRUE(test::await(factory.uploadAndGenerateScript("JVBERi0xLjQK", "application/pdf")));
  visit("content-factory-script", [] { return std::make_unique<ContentFactoryScreen>(); });
  factory.reset();
  expectClean();
}

TEST_F(ScreenReaderWalkTest, OperatorsPagesAnswerEveryQuestionOfAScreenReader) {
  signInAs("admin@quorlen.demo");
  for (const char* tab : {"tabCompanies", "tabObservability", "tabFactory", "tabCurator"}) {
    visit(std::string("operators-") + tab, [tab] { return std::make_unique<ManagementScreen>(tab); });
  }
  expectClean();
}

// Each page is left before any of its replies arrives; the late replies
// must find nothing of it to touch (the sanitizer build names a page that
// acts after it is gone).
TEST_F(ScreenReaderWalkTest, LearnerPagesLeftWhileLoadingIgnoreTheirLateReplies) {
  signInAs("bruno@acme.demo");
  const AppConfig config = sl().get<services::AuthService>()->configNotifier().value();
  leaveWhileLoading("ranking", [] { return std::make_unique<RankingScreen>(); });
  leaveWhileLoading("catalog", [] { return std::make_unique<CatalogScreen>(); });
  leaveWhileLoading("learning-hub", [config] { return std::make_unique<MyLearningHubScreen>(config, 0); });
  leaveWhileLoading("track-timeline", [] { return std::make_unique<TrackTimelineScreen>("track-integracao"); });
  leaveWhileLoading(
      "micro-challenge", [] { return std::make_unique<MicroChallengeScreen>(); }, false);
  leaveWhileLoading("notifications", [this, config] { return std::make_unique<NotificationsScreen>(config, clock); });
  leaveWhileLoading("ai-chat", [] { return std::make_unique<AiChatScreen>(); });
  expectClean();
}

TEST_F(ScreenReaderWalkTest, SocialPagesLeftWhileLoadingIgnoreTheirLateReplies) {
  signInAs("ana@quorlen.demo");
  const AppConfig social = sl().get<services::AuthService>()->configNotifier().value();
  leaveWhileLoading("profile", [social] { return std::make_unique<ProfileScreen>(social, "social-user"); });
  leaveWhileLoading(
      "edit-profile", [] { return std::make_unique<EditProfileScreen>(); }, false);
  leaveWhileLoading(
      "privacy", [] { return std::make_unique<PrivacyScreen>(); }, false);
  leaveWhileLoading("feed", [social] { return std::make_unique<VideoFeedScreen>(social); });
  expectClean();
}

TEST_F(ScreenReaderWalkTest, ConsoleTabsLeftWhileLoadingIgnoreTheirLateReplies) {
  signInAs("carla@acme.demo");
  for (const char* tab :
       {"tabCompliance", "tabBilling", "tabEmployees", "tabContent", "tabBranding", "tabTracks", "tabOjt",
        "tabSecurity", "tabNudges", "tabRewards", "tabModeration", "tabSkillGap", "tabCatalog"}) {
    leaveWhileLoading(std::string("console-") + tab, [tab] { return std::make_unique<ManagementScreen>(tab); });
  }
  leaveWhileLoading(
      "upload", [this] { return std::make_unique<UploadScreen>(clock); }, false);
  leaveWhileLoading("batch-upload", [] { return std::make_unique<BatchUploadScreen>(); });
  leaveWhileLoading(
      "content-factory", [] { return std::make_unique<ContentFactoryScreen>(); }, false);
  leaveWhileLoading("ai-curator", [] { return std::make_unique<AiCuratorDashboardScreen>(); });
  leaveWhileLoading(
      "reward-approvals", [] { return std::make_unique<ManagerRewardApprovalsScreen>(); }, false);
  expectClean();
}

TEST_F(ScreenReaderWalkTest, OperatorsPagesLeftWhileLoadingIgnoreTheirLateReplies) {
  signInAs("admin@quorlen.demo");
  for (const char* tab : {"tabCompanies", "tabObservability", "tabFactory", "tabCurator"}) {
    leaveWhileLoading(std::string("operators-") + tab, [tab] { return std::make_unique<ManagementScreen>(tab); });
  }
  expectClean();
}

TEST_F(ScreenReaderWalkTest, TheFormerManagersLateRepliesShowNothingToTheNextOne) {
  signInAs("carla@acme.demo");
  Pages tabs;
  for (const char* tab : {"tabCompliance", "tabEmployees", "tabContent", "tabTracks", "tabOjt", "tabNudges",
                          "tabRewards", "tabSkillGap", "tabModeration"}) {
    tabs.push_back({tab, [tab] { return std::make_unique<ManagementScreen>(tab); }});
  }
  switchWhileLoading(
      tabs,
      [this] {
        signOutAndIn([](Gtk::Widget& top) { dynamic_cast<ManagementScreen&>(top).onItemSelected("logout"); },
                     "otavio@chefclub.demo");
      },
      tabs, [this] { return consoleLists("otavio@chefclub.demo"); });
  expectNothingHeardOf({"Acme", "acme.demo", "Bruno Alves", "Carla Mendes", "Eva Martins", "Fábio Costa"});
  expectClean();
}

TEST_F(ScreenReaderWalkTest, TheFormerLearnersLateRepliesShowNothingToTheNextOne) {
  signInAs("bruno@acme.demo");
  const AppConfig acme = sl().get<services::AuthService>()->configNotifier().value();
  const Pages pages = {{"ranking", [] { return std::make_unique<RankingScreen>(); }},
                       {"catalog", [] { return std::make_unique<CatalogScreen>(); }},
                       {"learning-hub", [acme] { return std::make_unique<MyLearningHubScreen>(acme, 0); }},
                       {"track-timeline", [] { return std::make_unique<TrackTimelineScreen>("track-integracao"); }},
                       {"notifications", [this, acme] { return std::make_unique<NotificationsScreen>(acme, clock); }},
                       {"profile", [acme] { return std::make_unique<ProfileScreen>(acme); }}};
  // The next learner's pages are built with her own tenant's configuration.
  const Pages next = {{"ranking", [] { return std::make_unique<RankingScreen>(); }},
                      {"catalog", [] { return std::make_unique<CatalogScreen>(); }},
                      {"learning-hub",
                       [] {
                         return std::make_unique<MyLearningHubScreen>(
                             sl().get<services::AuthService>()->configNotifier().value(), 0);
                       }},
                      {"notifications", [this] {
                         return std::make_unique<NotificationsScreen>(
                             sl().get<services::AuthService>()->configNotifier().value(), clock);
                       }}};
  switchWhileLoading(
      pages,
      [this] {
        signOutAndIn([](Gtk::Widget& top) { dynamic_cast<ProfileScreen&>(top).signOutButton()->clicked(); },
                     "nina@chefclub.demo");
      },
      next);
  expectNothingHeardOf({"Acme", "acme.demo", "Bruno Alves", "Carla Mendes", "Eva Martins", "Fábio Costa"});
  expectClean();
}

// The dialogs and sheets, in Portuguese and in English, each read while
// open and asked again once closed.
TEST_F(ScreenReaderWalkTest, DialogsAndSheetsAnswerEveryQuestionOfAScreenReader) {
  signInAs("carla@acme.demo");
  auto language = ui::StateScope::maybeRead<LanguageProvider>(app->shell()->navigator().top()->page());
  ASSERT_NE(language, nullptr);
  for (const char* code : {"pt", "en"}) {
    test::await(language->setLanguage(code));
    settle();
    // In English nothing the tables translate may still be Portuguese.
    if (code != std::string("pt")) untranslatedForms = test::untranslatedForms(Locale(code));
    for (const test::ModalToOpen& modal : test::everyModal())
      visitModal(modal.name + " (" + code + ")", modal.open, modal.keptPortuguese);
  }
  untranslatedForms.clear();
  // Again with every reply kept back until each is closed: what they ask
  // for on opening arrives once they are gone.
  for (const test::ModalToOpen& modal : test::everyModal()) {
    backend.keepRepliesBack();
    visitModal(modal.name + " while loading", modal.open);
    backend.releaseKeptReplies();
    settle();
  }
  expectClean();
}

// The operator moves from simulating one company to another while the
// first one's tabs still wait for their replies.
TEST_F(ScreenReaderWalkTest, AnotherSimulatedCompanyShowsNothingOfTheFormerOnesLateReplies) {
  signInAs("admin@quorlen.demo");
  app->shell()->navigator().push(std::make_unique<ManagementScreen>("tabCompanies"),
                                 ui::RouteSettings{"tabCompanies", {}});
  settle();
  simulate("DEMO_B2B_ACME_KEY", "Acme Academy");
  settle();
  Pages tabs;
  for (const char* tab : {"tabEmployees", "tabCompliance", "tabContent", "tabSkillGap", "tabModeration", "tabNudges"})
    tabs.push_back({tab, [tab] { return std::make_unique<ManagementScreen>(tab); }});
  switchWhileLoading(
      tabs, [this] { simulate("DEMO_NICHE_CHEF_KEY", "Chef Club"); }, tabs,
      [this] { return consoleLists("otavio@chefclub.demo"); });
  // The company's name may still be on the snack bar that announced it.
  expectNothingHeardOf({"acme.demo", "Bruno Alves", "Carla Mendes", "Eva Martins", "Fábio Costa"});
  expectClean();
}

}  // namespace
}  // namespace quorlen::app
