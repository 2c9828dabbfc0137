// Every screen reachable from the root and the console, built in English,
// Spanish and French: no text it shows may still be the Portuguese form of
// a text the tables translate. Every other test runs in Portuguese, where a
// screen that never takes its language looks right.
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/account/b2b_dashboard.h"
#include "app/account/edit_profile_screen.h"
#include "app/account/help_support_screen.h"
#include "app/account/login_screen.h"
#include "app/account/privacy_screen.h"
#include "app/account/profile_screen.h"
#include "app/account/ranking_screen.h"
#include "app/account/register_screen.h"
#include "app/commerce/catalog_screen.h"
#include "app/commerce/manager_reward_approvals_screen.h"
#include "app/commerce/my_vouchers_view.h"
#include "app/console/global_usage_dashboard.h"
#include "app/console_content/compliance_provider.h"
#include "app/console_content/skill_gap_provider.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/locator/service_locator.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/preferences/theme_provider.h"
#include "app/core/services/auth_service.h"
#include "app/creation/ai_moderation_provider.h"
#include "app/creation/content_factory_provider.h"
#include "app/creation/ugc_provider.h"
#include "app/feed/offline_library_screen.h"
#include "app/feed/offline_video_provider.h"
#include "app/feed/poa_provider.h"
#include "app/learning/ai_chat_provider.h"
#include "app/learning/ai_chat_screen.h"
#include "app/learning/my_learning_hub_screen.h"
#include "app/learning/notifications_screen.h"
#include "app/learning/track_provider.h"
#include "tests/ui/console/console_fixture.h"
#include "tests/ui/core/untranslated_texts.h"

namespace quorlen::app {
namespace {

class AllScreensLanguageTest : public ConsoleTest {
 protected:
  AllScreensLanguageTest() {
    scope->registerFactory<TrackProvider>([] { return sl().get<TrackProvider>(); });
    scope->registerFactory<AiChatProvider>([] { return sl().get<AiChatProvider>(); });
    scope->registerFactory<OfflineVideoProvider>([] { return sl().get<OfflineVideoProvider>(); });
    scope->registerFactory<SkillGapProvider>([] { return sl().get<SkillGapProvider>(); });
    scope->registerFactory<ContentFactoryProvider>([] { return sl().get<ContentFactoryProvider>(); });
    scope->registerFactory<AiModerationProvider>([] { return sl().get<AiModerationProvider>(); });
    scope->registerFactory<UgcProvider>([] { return sl().get<UgcProvider>(); });
    scope->registerFactory<PoaProvider>([] { return sl().get<PoaProvider>(); });
    scope->registerFactory<ComplianceProvider>([] { return sl().get<ComplianceProvider>(); });
    scope->registerFactory<ThemeProvider>([] { return sl().get<ThemeProvider>(); });
    scope->registerFactory<LanguageProvider>([] { return sl().get<LanguageProvider>(); });
    window.set_default_size(1280, 720);
    window.resize(1280, 720);
  }

  // Lets the page's first loads answer: until no request has gone out for
  // a few rounds of the loop.
  void settlePage() {
    std::size_t seen = backend.requests().size();
    for (int quiet = 0; quiet < 2;) {
      test::pumpFor(std::chrono::milliseconds(10));
      const std::size_t now = backend.requests().size();
      quiet = now == seen ? quiet + 1 : 0;
      seen = now;
    }
  }

  // Checks `shown`, built in English, in each language: the language then
  // switches under it, so a screen must take its language when built and
  // follow every switch.
  void inEveryLanguage(const std::string& name, Gtk::Widget& shown, const std::set<std::string>& fixed) {
    for (const char* code : {"en", "es", "fr"}) {
      language->setLocale(Locale(code));
      settlePage();
      auto& found = forms_[code];
      if (found.empty()) found = test::untranslatedForms(Locale(code));
      EXPECT_EQ(test::untranslatedTexts(shown, found, fixed), "") << name << " in " << code;
    }
    language->setLocale(Locale("en"));
  }

 private:
  std::map<std::string, std::set<std::string>> forms_;
};

TEST_F(AllScreensLanguageTest, EveryLearnerScreenShowsTheTextsOfTheChosenLanguage) {
  signIn(kManager);
  const AppConfig config = sl().get<services::AuthService>()->configNotifier().value();
  struct Screen {
    const char* name;
    std::function<std::unique_ptr<Gtk::Widget>()> build;
    // Texts of the tables that this screen shows in Portuguese in every language.
    std::set<std::string> fixed = {};
  };
  const std::vector<Screen> screens = {
      {"LoginScreen", [&] { return std::make_unique<LoginScreen>(config); }},
      {"RegisterScreen", [&] { return std::make_unique<RegisterScreen>(config); }},
      {"B2BDashboard", [&] { return std::make_unique<B2BDashboard>(config); }},
      {"ProfileScreen", [&] { return std::make_unique<ProfileScreen>(config); }},
      {"EditProfileScreen", [] { return std::make_unique<EditProfileScreen>(); }},
      {"HelpSupportScreen", [] { return std::make_unique<HelpSupportScreen>(); }},
      {"PrivacyScreen", [] { return std::make_unique<PrivacyScreen>(); }},
      {"RankingScreen", [] { return std::make_unique<RankingScreen>(); }, {"Colaboradores"}},
      {"CatalogScreen", [] { return std::make_unique<CatalogScreen>(); }},
      {"MyVouchersView", [] { return std::make_unique<MyVouchersView>(); }},
      {"ManagerRewardApprovalsScreen", [] { return std::make_unique<ManagerRewardApprovalsScreen>(); }},
      {"MyLearningHubScreen", [&] { return std::make_unique<MyLearningHubScreen>(config, 0); }},
      {"NotificationsScreen", [&] { return std::make_unique<NotificationsScreen>(config); }},
      {"OfflineLibraryScreen", [] { return std::make_unique<OfflineLibraryScreen>(); }},
      {"AiChatScreen", [] { return std::make_unique<AiChatScreen>(); }},
      // All Portuguese but its title, its back arrow and the limits editor.
      {"GlobalUsageDashboard",
       [] { return std::make_unique<GlobalUsageDashboard>(0, true); },
       {"Atualizar", "Tentar Novamente"}},
  };

  language->setLocale(Locale("en"));
  for (const Screen& screen : screens) {
    auto page = std::make_unique<Gtk::ScrolledWindow>();
    page->add(*Gtk::manage(screen.build().release()));
    Gtk::Widget& shown = *page;
    shell->navigator().push(std::move(page));
    settlePage();
    inEveryLanguage(screen.name, shown, screen.fixed);
    shell->navigator().pop();
    test::pumpPending();
  }
}

TEST_F(AllScreensLanguageTest, EveryConsoleTabShowsTheTextsOfTheChosenLanguage) {
  signIn(kManager);
  // Opened once per language: a switch rebuilds the whole console, which
  // the learner screens' test covers for the pages it keeps.
  for (const char* code : {"en", "es", "fr"}) {
    SCOPED_TRACE(code);
    language->setLocale(Locale(code));
    const std::set<std::string> forms = test::untranslatedForms(Locale(code));
    ManagementScreen& console = open();
    for (const auto& tab : console.initializeDesktopTabs()) {
      // Portuguese in every language.
      if (tab.key == "tabBranding") continue;
      console.onItemSelected(tab.key);
      ASSERT_TRUE(test::pumpUntil([&] { return !console.buildPending(); }));
      settlePage();
      EXPECT_EQ(test::untranslatedTexts(console, forms), "") << tab.key;
    }
    shell->navigator().pop();
    test::pumpPending();
  }
}

}  // namespace
}  // namespace quorlen::app
