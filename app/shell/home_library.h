#pragma once

#include "app/shell/home_module.h"

namespace quorlen::app {

// The home library's side of HomeLibraryTable (see HomeModule).

// Every service of the home pages as a lazy singleton and every state holder
// of theirs as a factory; nothing is created. Points the help tooltips at
// the options' asset bundle, when they name one.
void registerHomeServices(ServiceLocator& locator, const LocatorOptions& options);

// The home pages' state holders, each made once by its first reader through
// a look-up in sl(); a holder the scope has already is left as it is.
void provideHomeStateHolders(ui::StateScope& scope);

std::unique_ptr<Gtk::Widget> buildHomeScreen(HomeScreen screen, const AppConfig& config, const std::string& videoId,
                                             const std::optional<std::string>& ltiToken);

}  // namespace quorlen::app
