#include "app/core/l10n/localization_scope.h"

#include "app/core/l10n/app_localizations_delegate.h"
#include "app/core/preferences/language_provider.h"

namespace quorlen::app {
namespace {

constexpr const char* kScopeKey = "quorlen-localization-scope";

}  // namespace

LocalizationScope::LocalizationScope(Gtk::Widget& host, Locale locale)
    : locale_(resolve(std::move(locale))),
      localizations_(&AppLocalizations::delegate.load(locale_)),
      attachment_(host, kScopeKey, this) {}

LocalizationScope::~LocalizationScope() = default;

Locale LocalizationScope::resolve(Locale locale) {
  return AppLocalizations::delegate.isSupported(locale) ? std::move(locale) : Locale("pt");
}

void LocalizationScope::setLocale(Locale locale) {
  Locale resolved = resolve(std::move(locale));
  if (resolved == locale_) return;
  locale_ = std::move(resolved);
  localizations_ = &AppLocalizations::delegate.load(locale_);
  notifyListeners();
}

void LocalizationScope::follow(LanguageProvider& provider) {
  following_ = provider.addListener([this, &provider] { setLocale(provider.locale()); });
  setLocale(provider.locale());
}

LocalizationScope* LocalizationScope::of(const Gtk::Widget& widget) {
  return static_cast<LocalizationScope*>(ui::WidgetTree::find(widget, kScopeKey));
}

}  // namespace quorlen::app
