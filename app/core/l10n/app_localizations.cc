/*
 * Holds the texts and messages in four languages and serves them by key. Both tables are expanded
 * from app_texts.def, as are the compile-time checks that stop the build on unusable or mismatched
 * forms. At run time lookupAppLocalizations() picks one of four shared sets, whose language
 * selects a column, while text() and pattern() select the row. Messages are then filled by
 * format(), which finds placeholders with the same scanner as the checks.
 */
#include "app/core/l10n/app_localizations.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>

#include "app/core/l10n/app_localizations_delegate.h"
#include "app/core/l10n/app_localizations_en.h"
#include "app/core/l10n/app_localizations_es.h"
#include "app/core/l10n/app_localizations_fr.h"
#include "app/core/l10n/app_localizations_pt.h"
#include "app/core/l10n/localization_scope.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {
namespace {

// One table row: the forms are indexed by Language, so their order must stay Pt, En, Es, Fr; the
// name is the key's own spelling, returned by keyName().
struct Forms {
  std::array<const char*, 4> byLanguage;
  const char* name;
};

// Rows follow the .def order, as the Text enumerators do, so an enumerator's value is its row; the
// empty QUORLEN_MESSAGE leaves messages out.
constexpr Forms kTexts[] = {
#define QUORLEN_TEXT(key, pt, en, es, fr) {{pt, en, es, fr}, #key},
#define QUORLEN_MESSAGE(key, pt, en, es, fr)
#include "app/core/l10n/app_texts.def"
};
static_assert(std::size(kTexts) == AppLocalizations::kTextCount);

constexpr Forms kMessages[] = {
#define QUORLEN_TEXT(key, pt, en, es, fr)
#define QUORLEN_MESSAGE(key, pt, en, es, fr) {{pt, en, es, fr}, #key},
#include "app/core/l10n/app_texts.def"
};
static_assert(std::size(kMessages) == AppLocalizations::kMessageCount);

// Checks of the table, run by the compiler on every entry.

constexpr bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      cp = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > s.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Smallest code point each length may encode, which bars overlong forms: C0 AF decodes to
    // 0x2F, below 0x80, and fails. Surrogates and values past 0x10FFFF fail too.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

constexpr bool isNameChar(char c, bool first) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (!first && c >= '0' && c <= '9');
}

// The placeholder starting at `at` ("{name}"), or an empty view.
constexpr std::string_view placeholderAt(std::string_view s, std::size_t at) {
  if (s[at] != '{') return {};
  std::size_t end = at + 1;
  while (end < s.size() && isNameChar(s[end], end == at + 1)) ++end;
  // An empty name, an unclosed brace or a character outside the name set makes it plain text: {},
  // {a and {a b} all yield an empty view.
  if (end == at + 1 || end >= s.size() || s[end] != '}') return {};
  return s.substr(at, end - at + 1);
}

// The placeholder must not be empty: an empty one would match each position where none starts.
constexpr std::size_t countPlaceholder(std::string_view s, std::string_view placeholder) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (placeholderAt(s, i) == placeholder) ++count;
  }
  return count;
}

constexpr std::size_t placeholderCount(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!placeholderAt(s, i).empty()) ++count;
  }
  return count;
}

constexpr bool formsAreUsable(std::array<std::string_view, 4> forms) {
  for (std::string_view form : forms) {
    if (form.empty() || !isValidUtf8(form)) return false;
  }
  return true;
}

// Compares each form with the Portuguese one. Equal totals are needed besides equal counts per
// name, since a name missing from the reference is never looked up: {a} against {a} {b} fails on 1
// and 2. A message with no placeholder at all fails as well.
constexpr bool placeholdersAgree(std::array<std::string_view, 4> forms) {
  const std::string_view reference = forms[0];
  for (std::string_view form : forms) {
    if (placeholderCount(form) != placeholderCount(reference)) return false;
    for (std::size_t i = 0; i < reference.size(); ++i) {
      const std::string_view p = placeholderAt(reference, i);
      if (!p.empty() && countPlaceholder(form, p) != countPlaceholder(reference, p)) return false;
    }
  }
  return placeholderCount(reference) > 0;
}

#define QUORLEN_TEXT(key, pt, en, es, fr) \
  static_assert(formsAreUsable({pt, en, es, fr}), "\"" #key "\" needs four non-empty UTF-8 forms");
#define QUORLEN_MESSAGE(key, pt, en, es, fr)                                                        \
  static_assert(formsAreUsable({pt, en, es, fr}), "\"" #key "\" needs four non-empty UTF-8 forms"); \
  static_assert(placeholdersAgree({pt, en, es, fr}), "the forms of \"" #key "\" must use the same placeholders");
#include "app/core/l10n/app_texts.def"

void appendDecimal(std::string& out, std::int64_t value) {
  // to_chars never consults a locale, unlike streams and printf.
  char digits[24];
  // The buffer holds any 64-bit value: the longest, the minimum, takes 20 characters with its
  // sign.
  auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
  out.append(digits, end);
}

}  // namespace

// The constexpr constructor makes this a constant initialization, done before any dynamic one.
const AppLocalizationsDelegate AppLocalizations::delegate{};

AppLocalizations::AppLocalizations(std::string localeName, Language language)
    : localeName_(std::move(localeName)), language_(language) {}

const std::vector<Locale>& AppLocalizations::supportedLocales() {
  static const std::vector<Locale> locales = {Locale("en"), Locale("es"), Locale("fr"), Locale("pt")};
  return locales;
}

const AppLocalizations* AppLocalizations::of(const Gtk::Widget& widget) {
  const LocalizationScope* scope = LocalizationScope::of(widget);
  return scope ? &scope->localizations() : nullptr;
}

// Throws where of() returns null, so the rebuilder is registered only with a scope that exists.
const AppLocalizations& AppLocalizations::watch(ui::Rebuilder& rebuilder) {
  LocalizationScope* scope = LocalizationScope::of(rebuilder);
  if (!scope) throw std::logic_error("no localizations are installed above this widget");
  rebuilder.watch(*scope);
  return scope->localizations();
}

// The result points into the static table, so it outlives any widget that keeps it.
const char* AppLocalizations::text(Text key) const {
  return kTexts[static_cast<std::size_t>(key)].byLanguage[static_cast<std::size_t>(language_)];
}

const char* AppLocalizations::pattern(Message key) const {
  return kMessages[static_cast<std::size_t>(key)].byLanguage[static_cast<std::size_t>(language_)];
}

std::string_view AppLocalizations::keyName(Text key) { return kTexts[static_cast<std::size_t>(key)].name; }

std::string_view AppLocalizations::keyName(Message key) { return kMessages[static_cast<std::size_t>(key)].name; }

// Copies bytes until a placeholder starts, then writes its value and jumps past the closing brace:
// "{a}: {b}" with a=3 and b=12 gives "3: 12". Bytewise copying keeps accented letters whole, since
// a brace byte cannot occur inside a multi-byte UTF-8 character. Values that no placeholder names
// are ignored.
std::string AppLocalizations::format(Message key,
                                     std::initializer_list<std::pair<std::string_view, std::int64_t>> values) const {
  const std::string_view source = pattern(key);
  std::string out;
  out.reserve(source.size() + 16);
  std::size_t i = 0;
  while (i < source.size()) {
    const std::string_view placeholder = placeholderAt(source, i);
    if (placeholder.empty()) {
      out.push_back(source[i++]);
      continue;
    }
    const std::string_view name = placeholder.substr(1, placeholder.size() - 2);
    const auto* value = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
    if (value == values.end()) {
      throw std::logic_error("no value for {" + std::string(name) + "} in \"" + std::string(keyName(key)) + "\"");
    }
    appendDecimal(out, value->second);
    i += placeholder.size();
  }
  return out;
}

// The names given here must match those in the table: the compile-time checks compare the forms
// only with each other, so a mismatch throws when the message is formatted.
std::string AppLocalizations::empImportSuccessMsg(std::int64_t created, std::int64_t updated) const {
  return format(Message::empImportSuccessMsg, {{"created", created}, {"updated", updated}});
}

std::string AppLocalizations::empImportPreviewHeader(std::int64_t count) const {
  return format(Message::empImportPreviewHeader, {{"count", count}});
}

// The four sets are local statics, built together on the first call and shared by later ones. The
// country plays no part in the choice: pt_BR gives the Portuguese set.
const AppLocalizations& lookupAppLocalizations(const Locale& locale) {
  static const AppLocalizationsPt pt;
  static const AppLocalizationsEn en;
  static const AppLocalizationsEs es;
  static const AppLocalizationsFr fr;
  const std::string& code = locale.languageCode();
  if (code == "en") return en;
  if (code == "es") return es;
  if (code == "fr") return fr;
  if (code == "pt") return pt;
  throw std::invalid_argument("AppLocalizations cannot load the unsupported locale \"" + locale.toString() +
                              "\"; the supported languages are en, es, fr and pt");
}

}  // namespace quorlen::app
