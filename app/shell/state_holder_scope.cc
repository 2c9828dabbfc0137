#include "app/shell/state_holder_scope.h"

#include "app/core/locator/service_locator.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/preferences/theme_provider.h"
#include "app/shell/home_module.h"

namespace quorlen::app {
namespace {

template <typename... Holders>
void provide(ui::StateScope& scope) {
  (scope.registerFactory<Holders>([] { return sl().get<Holders>(); }), ...);
}

}  // namespace

std::unique_ptr<ui::StateScope> createStateHolderScope() {
  auto scope = std::make_unique<ui::StateScope>();
  provide<ThemeProvider, LanguageProvider>(*scope);
  // The home pages' holders come with their library (the root attaches its
  // scope to HomeModule for a library opened later).
  if (const HomeLibraryTable* home = HomeModule::instance().present()) home->provideStateHolders(*scope);
  return scope;
}

}  // namespace quorlen::app
