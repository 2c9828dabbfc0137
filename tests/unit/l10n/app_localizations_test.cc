#include <clocale>
#include <locale>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/app_localizations_delegate.h"
#include "app/core/l10n/app_localizations_en.h"
#include "app/core/l10n/app_localizations_es.h"
#include "app/core/l10n/app_localizations_fr.h"
#include "app/core/l10n/app_localizations_pt.h"

namespace quorlen::app {
namespace {

using Language = AppLocalizations::Language;
using ::testing::HasSubstr;

const std::vector<Locale> kLanguages = {Locale("pt"), Locale("en"), Locale("es"), Locale("fr")};

TEST(AppLocalizationsTest, TheFourSetsAreFoundByLanguageCodeAlone) {
  std::vector<std::string> supported;
  for (const Locale& l : AppLocalizations::supportedLocales()) supported.push_back(l.toString());
  EXPECT_EQ(supported, (std::vector<std::string>{"en", "es", "fr", "pt"}));

  struct Case {
    Locale locale;
    std::string localeName;
    Language language;
    bool (*isRightClass)(const AppLocalizations&);
  };
  const std::vector<Case> cases = {
      {Locale("pt"), "pt", Language::Pt,
       [](auto& s) { return dynamic_cast<const AppLocalizationsPt*>(&s) != nullptr; }},
      {Locale("en"), "en", Language::En,
       [](auto& s) { return dynamic_cast<const AppLocalizationsEn*>(&s) != nullptr; }},
      {Locale("es"), "es", Language::Es,
       [](auto& s) { return dynamic_cast<const AppLocalizationsEs*>(&s) != nullptr; }},
      {Locale("fr"), "fr", Language::Fr,
       [](auto& s) { return dynamic_cast<const AppLocalizationsFr*>(&s) != nullptr; }},
      {Locale("pt", "BR"), "pt", Language::Pt,
       [](auto& s) { return dynamic_cast<const AppLocalizationsPt*>(&s) != nullptr; }},
      {Locale("fr", "CA"), "fr", Language::Fr,
       [](auto& s) { return dynamic_cast<const AppLocalizationsFr*>(&s) != nullptr; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.toString());
    EXPECT_TRUE(AppLocalizations::delegate.isSupported(c.locale));
    const AppLocalizations& set = lookupAppLocalizations(c.locale);
    EXPECT_EQ(set.localeName(), c.localeName);
    EXPECT_EQ(set.language(), c.language);
    EXPECT_TRUE(c.isRightClass(set));
    EXPECT_EQ(&AppLocalizations::delegate.load(c.locale), &set);
  }
  EXPECT_FALSE(AppLocalizations::delegate.shouldReload(AppLocalizations::delegate));
}

TEST(AppLocalizationsTest, AnUnsupportedLocaleIsAnErrorNamingIt) {
  for (const Locale& locale : {Locale("de", "DE"), Locale("EN"), Locale(""), Locale("pt-BR")}) {
    SCOPED_TRACE(locale.toString());
    EXPECT_FALSE(AppLocalizations::delegate.isSupported(locale));
    try {
      lookupAppLocalizations(locale);
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_THAT(e.what(), HasSubstr("\"" + locale.toString() + "\""));
    }
    EXPECT_THROW(AppLocalizations::delegate.load(locale), std::invalid_argument);
  }
}

TEST(AppLocalizationsTest, EveryKeyHasANonEmptyUtf8FormInEveryLanguage) {
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < AppLocalizations::kTextCount; ++i) {
    const auto key = static_cast<AppLocalizations::Text>(i);
    names.insert(AppLocalizations::keyName(key));
    for (const Locale& locale : kLanguages) {
      SCOPED_TRACE(std::string(AppLocalizations::keyName(key)) + " " + locale.toString());
      const std::string form = lookupAppLocalizations(locale).text(key);
      EXPECT_FALSE(form.empty());
      EXPECT_TRUE(g_utf8_validate(form.data(), static_cast<gssize>(form.size()), nullptr));
    }
  }
  for (std::size_t i = 0; i < AppLocalizations::kMessageCount; ++i) {
    const auto key = static_cast<AppLocalizations::Message>(i);
    names.insert(AppLocalizations::keyName(key));
    for (const Locale& locale : kLanguages) {
      SCOPED_TRACE(std::string(AppLocalizations::keyName(key)) + " " + locale.toString());
      const std::string form = lookupAppLocalizations(locale).pattern(key);
      EXPECT_FALSE(form.empty());
      EXPECT_TRUE(g_utf8_validate(form.data(), static_cast<gssize>(form.size()), nullptr));
    }
  }
  EXPECT_EQ(names.size(), AppLocalizations::kTextCount + AppLocalizations::kMessageCount);
  EXPECT_FALSE(names.contains(""));
}

TEST(AppLocalizationsTest, LanguageDialogTextsReadTheSetsOwnColumn) {
  struct Case {
    Locale locale;
    std::string title;
  };
  const std::vector<Case> cases = {{Locale("pt"), "Selecionar Idioma"},
                                   {Locale("en"), "Select Language"},
                                   {Locale("es"), "Seleccionar Idioma"},
                                   {Locale("fr"), "Choisir la langue"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.toString());
    const AppLocalizations& t = lookupAppLocalizations(c.locale);
    EXPECT_STREQ(t.selectLanguage(), c.title.c_str());
    // Each language is named in its own language, whatever the active one.
    EXPECT_STREQ(t.languagePortuguese(), "Português");
    EXPECT_STREQ(t.languageEnglish(), "English");
    EXPECT_STREQ(t.languageSpanish(), "Español");
    EXPECT_STREQ(t.languageFrench(), "Français");
  }
}

// Makes the process format numbers with thousands separators, both for C
// (when a German locale is installed) and for C++ streams (always).
class GroupingLocale {
 public:
  GroupingLocale() : previousCpp_(std::locale::global(std::locale(std::locale::classic(), new Grouping))) {
    const char* current = std::setlocale(LC_ALL, nullptr);
    previousC_ = current ? current : "C";
    // Absent on most build machines; then only the C++ side groups.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
  }
  ~GroupingLocale() {
    std::setlocale(LC_ALL, previousC_.c_str());
    std::locale::global(previousCpp_);
  }

 private:
  struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  std::locale previousCpp_;
  std::string previousC_;
};

TEST(AppLocalizationsTest, CountsAreWrittenAsPlainDigitsInEveryLanguage) {
  GroupingLocale grouping;
  std::ostringstream probe;
  probe << 1234;
  ASSERT_EQ(probe.str(), "1.234") << "the grouping locale is not in effect";

  struct Case {
    Locale locale;
    std::int64_t created, updated, count;
    std::string success, header;
  };
  const std::vector<Case> cases = {
      {Locale("pt"), 0, 1234, 1234, "Importação concluída: 0 criados, 1234 atualizados com sucesso!",
       "Prévia dos Colaboradores (1234 registros):"},
      {Locale("pt"), 1234567, 1, 0, "Importação concluída: 1234567 criados, 1 atualizados com sucesso!",
       "Prévia dos Colaboradores (0 registros):"},
      {Locale("en"), 0, 1234, 1234, "Import completed: 0 created, 1234 updated successfully!",
       "Collaborators Preview (1234 records):"},
      {Locale("en"), 1234567, 1, 0, "Import completed: 1234567 created, 1 updated successfully!",
       "Collaborators Preview (0 records):"},
      {Locale("es"), 0, 1234, 1234, "¡Importación completada: 0 creados, 1234 actualizados con éxito!",
       "Vista Previa de Colaboradores (1234 registros):"},
      {Locale("es"), 1234567, 1, 0, "¡Importación completada: 1234567 creados, 1 actualizados con éxito!",
       "Vista Previa de Colaboradores (0 registros):"},
      {Locale("fr"), 0, 1234, 1234, "Importation terminée : 0 créés, 1234 mis à jour avec succès !",
       "Aperçu des Collaborateurs (1234 enregistrements) :"},
      {Locale("fr"), 1234567, 1, 0, "Importation terminée : 1234567 créés, 1 mis à jour avec succès !",
       "Aperçu des Collaborateurs (0 enregistrements) :"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.toString() + " " + std::to_string(c.created));
    const AppLocalizations& t = lookupAppLocalizations(c.locale);
    EXPECT_EQ(t.empImportSuccessMsg(c.created, c.updated), c.success);
    EXPECT_EQ(t.empImportPreviewHeader(c.count), c.header);
  }
}

}  // namespace
}  // namespace quorlen::app
