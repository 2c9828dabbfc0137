#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/l10n/locale.h"

namespace Gtk {
class Widget;
}
namespace quorlen::ui {
class Rebuilder;
}

namespace quorlen::app {

class AppLocalizationsDelegate;

// The texts of one language. The four sets (AppLocalizationsPt, …En, …Es,
// …Fr) read their column of one table, app_texts.def; adding a key there
// adds its accessor here and its four forms at once.
//
// Sets are immutable and live for the whole run, so a page that still holds
// the previous set across a language switch keeps valid texts until it
// rebuilds.
class AppLocalizations {
 public:
  // Also the column order of app_texts.def.
  enum class Language { Pt, En, Es, Fr };

  enum class Text : std::uint16_t {
#define QUORLEN_TEXT(key, pt, en, es, fr) key,
#define QUORLEN_MESSAGE(key, pt, en, es, fr)
#include "app/core/l10n/app_texts.def"
  };
  enum class Message : std::uint16_t {
#define QUORLEN_TEXT(key, pt, en, es, fr)
#define QUORLEN_MESSAGE(key, pt, en, es, fr) key,
#include "app/core/l10n/app_texts.def"
  };
  static constexpr std::size_t kTextCount = 0
#define QUORLEN_TEXT(key, pt, en, es, fr) +1
#define QUORLEN_MESSAGE(key, pt, en, es, fr)
#include "app/core/l10n/app_texts.def"
      ;
  static constexpr std::size_t kMessageCount = 0
#define QUORLEN_TEXT(key, pt, en, es, fr)
#define QUORLEN_MESSAGE(key, pt, en, es, fr) +1
#include "app/core/l10n/app_texts.def"
      ;

  // Supported locales, in this order: "en", "es", "fr", "pt".
  static const std::vector<Locale>& supportedLocales();
  static const AppLocalizationsDelegate delegate;

  // The set installed above `widget` (LocalizationScope), or nullptr.
  static const AppLocalizations* of(const Gtk::Widget& widget);
  // The set installed above a rebuilder, which is built again when the set
  // is replaced. Throws std::logic_error when none is installed.
  static const AppLocalizations& watch(ui::Rebuilder& rebuilder);

  virtual ~AppLocalizations() = default;
  AppLocalizations(const AppLocalizations&) = delete;
  AppLocalizations& operator=(const AppLocalizations&) = delete;

  // The language code: "pt", "en", "es" or "fr".
  const std::string& localeName() const { return localeName_; }
  Language language() const { return language_; }

  const char* text(Text key) const;
  // A message as written, placeholders unfilled.
  const char* pattern(Message key) const;
  static std::string_view keyName(Text key);
  static std::string_view keyName(Message key);

#define QUORLEN_TEXT(key, pt, en, es, fr) \
  const char* key() const { return text(Text::key); }
#define QUORLEN_MESSAGE(key, pt, en, es, fr)
#include "app/core/l10n/app_texts.def"

  std::string empImportSuccessMsg(std::int64_t created, std::int64_t updated) const;
  std::string empImportPreviewHeader(std::int64_t count) const;

 protected:
  AppLocalizations(std::string localeName, Language language);

  // Fills each {name} with its value in plain decimal digits: no grouping,
  // whatever the process locale. Throws std::logic_error for a placeholder
  // without a value.
  std::string format(Message key, std::initializer_list<std::pair<std::string_view, std::int64_t>> values) const;

 private:
  std::string localeName_;
  Language language_;
};

// The set for the locale's language code. Throws std::invalid_argument,
// naming the locale, when the language is not one of the four.
const AppLocalizations& lookupAppLocalizations(const Locale& locale);

}  // namespace quorlen::app
