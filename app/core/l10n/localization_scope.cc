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

const AppLocalizations& LocalizationScope::textsOf(const Gtk::Widget& widget) {
  if (LocalizationScope* scope = of(widget)) return scope->localizations();
  return lookupAppLocalizations(Locale("pt"));
}

namespace {

// One widget's texts and the scope they follow; owned by the widget.
struct TextsBinding {
  Gtk::Widget* widget;
  std::function<void(const AppLocalizations&)> apply;
  ui::ListenerHandle following;

  void refresh() {
    following.disconnect();
    if (LocalizationScope* scope = LocalizationScope::of(*widget)) {
      following = scope->addListener([this] { apply(LocalizationScope::textsOf(*widget)); });
    }
    apply(LocalizationScope::textsOf(*widget));
  }
};

}  // namespace

void LocalizationScope::applyTexts(Gtk::Widget& widget, std::function<void(const AppLocalizations&)> apply) {
  auto* binding = new TextsBinding{&widget, std::move(apply), {}};
  // Freed with the C++ widget (the page's own members the texts go to die
  // with it). The signal handlers below never run after that: gtkmm calls
  // them only while the widget has its C++ wrapper.
  widget.add_destroy_notify_callback(binding, [](void* data) -> void* {
    delete static_cast<TextsBinding*>(data);
    return nullptr;
  });
  widget.signal_hierarchy_changed().connect([binding](Gtk::Widget*) { binding->refresh(); });
  widget.signal_map().connect([binding] { binding->refresh(); });
  binding->refresh();
}

}  // namespace quorlen::app
