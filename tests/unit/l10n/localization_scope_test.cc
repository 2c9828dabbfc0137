#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/preferences/language_provider.h"
#include "platform/storage/preferences_store.h"
#include "platform/ui/shell/app_shell.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/widgets/rebuilder.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

// A window as the root view sets it up: the shell, the state holders
// attached to it and the localizations following the language state holder.
class LocalizationScopeTest : public ::testing::Test {
 protected:
  LocalizationScopeTest() : preferences(storage::PreferencesStore::open(dir.path() / "preferences.json")) {
    states.registerFactory<LanguageProvider>(
        [this] { return std::make_shared<LanguageProvider>(*preferences, LanguageProvider::AuthLookup{}); });
    states.attach(shell);
    window.add(shell);
    window.show_all();
    localizations = std::make_unique<LocalizationScope>(shell);
    localizations->follow(states.get<LanguageProvider>());
  }
  ~LocalizationScopeTest() override {
    localizations.reset();
    window.remove();
  }

  // A page whose label is built from the active language set.
  static std::unique_ptr<ui::Rebuilder> page(std::function<std::string(const AppLocalizations&)> text) {
    return std::make_unique<ui::Rebuilder>(
        [text](ui::Rebuilder& self) { return std::make_unique<Gtk::Label>(text(AppLocalizations::watch(self))); });
  }
  static std::string labelOf(const ui::Rebuilder& page) {
    return dynamic_cast<Gtk::Label&>(*page.content()).get_text();
  }

  test::TempDir dir;
  std::unique_ptr<storage::PreferencesStore> preferences;
  ui::StateScope states;
  Gtk::Window window;
  ui::AppShell shell;
  std::unique_ptr<LocalizationScope> localizations;
};

TEST_F(LocalizationScopeTest, WidgetsFindTheNearestInstalledSet) {
  Gtk::Label outside;
  EXPECT_EQ(AppLocalizations::of(outside), nullptr);
  ui::Rebuilder loose([](ui::Rebuilder&) { return std::unique_ptr<Gtk::Widget>(); });
  EXPECT_THROW(AppLocalizations::watch(loose), std::logic_error);

  auto box = std::make_unique<Gtk::Box>();
  auto* inner = Gtk::manage(new Gtk::Label());
  box->add(*inner);
  Gtk::Box& boxRef = *box;
  shell.navigator().push(std::move(box));
  ASSERT_NE(AppLocalizations::of(*inner), nullptr);
  EXPECT_EQ(AppLocalizations::of(*inner)->localeName(), "pt");

  {
    LocalizationScope french(boxRef, Locale("fr"));
    EXPECT_EQ(AppLocalizations::of(*inner)->localeName(), "fr");
    EXPECT_EQ(AppLocalizations::of(shell)->localeName(), "pt");
    // A language the app does not have falls back to Portuguese.
    french.setLocale(Locale("de"));
    EXPECT_EQ(french.locale(), Locale("pt"));
    EXPECT_EQ(AppLocalizations::of(*inner)->localeName(), "pt");
  }
  localizations->setLocale(Locale("es"));
  EXPECT_EQ(AppLocalizations::of(*inner)->localeName(), "es");
}

TEST_F(LocalizationScopeTest, ALanguageSwitchRebuildsEveryOpenPageAndKeepsTheStack) {
  auto home = page([](const AppLocalizations& t) { return t.selectLanguage(); });
  auto pushed = page([](const AppLocalizations& t) { return t.empImportPreviewHeader(3); });
  ui::Rebuilder& homePage = *home;
  ui::Rebuilder& pushedPage = *pushed;
  ui::Navigator& nav = shell.navigator();
  ui::Route& homeRoute = nav.push(std::move(home));
  ui::Route& pushedRoute = nav.push(std::move(pushed));
  EXPECT_EQ(labelOf(homePage), "Selecionar Idioma");
  EXPECT_EQ(labelOf(pushedPage), "Prévia dos Colaboradores (3 registros):");

  auto& language = states.get<LanguageProvider>();
  auto choice = language.setLanguage("fr");
  // The new set is installed only once the choice is stored.
  EXPECT_FALSE(choice.done());
  EXPECT_EQ(localizations->locale(), Locale("pt"));
  test::await(choice);
  EXPECT_EQ(localizations->locale(), Locale("fr"));
  test::pumpPending();

  EXPECT_EQ(labelOf(homePage), "Choisir la langue");
  EXPECT_EQ(labelOf(pushedPage), "Aperçu des Collaborateurs (3 enregistrements) :");
  EXPECT_EQ(homePage.buildCount(), 2u);
  EXPECT_EQ(pushedPage.buildCount(), 2u);
  ASSERT_EQ(nav.depth(), 2u);
  EXPECT_EQ(&nav.routeAt(0), &homeRoute);
  EXPECT_EQ(&nav.routeAt(1), &pushedRoute);
  EXPECT_EQ(nav.top(), &pushedRoute);
}

TEST_F(LocalizationScopeTest, AppliedTextsFollowTheScopeAboveTheWidgetForItsLifetime) {
  localizations->setLocale(Locale("en"));
  int applied = 0;
  auto label = std::make_unique<Gtk::Label>();
  LocalizationScope::applyTexts(*label, [&](const AppLocalizations& texts) {
    ++applied;
    label->set_text(texts.catalogTitle());
  });
  // Built before it is in a window: Portuguese, as no scope is above it yet.
  EXPECT_EQ(label->get_text(), "Loja Oficial");

  // In the window it takes the language in force, and then every switch.
  Gtk::Box page;
  page.add(*label);
  shell.navigator().push(std::make_unique<Gtk::Box>());
  Gtk::Box& host = dynamic_cast<Gtk::Box&>(shell.navigator().top()->page());
  host.add(page);
  host.show_all();
  test::pumpPending();
  EXPECT_EQ(label->get_text(), "Official Store");
  localizations->setLocale(Locale("fr"));
  EXPECT_EQ(label->get_text(), "Boutique Officielle");

  // Moved under another scope, it follows that one only.
  Gtk::Window other;
  Gtk::Box otherRoot;
  LocalizationScope spanish(otherRoot, Locale("es"));
  other.add(otherRoot);
  host.remove(page);
  otherRoot.add(page);
  EXPECT_EQ(label->get_text(), "Tienda Oficial");
  localizations->setLocale(Locale("en"));
  EXPECT_EQ(label->get_text(), "Tienda Oficial");

  // Gone with its widget: a later switch calls nothing.
  otherRoot.remove(page);
  page.remove(*label);
  label.reset();
  const int before = applied;
  spanish.setLocale(Locale("fr"));
  localizations->setLocale(Locale("es"));
  EXPECT_EQ(applied, before);
}

}  // namespace
}  // namespace quorlen::app
