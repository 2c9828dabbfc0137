#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtkmm/widget.h>

#include "app/core/models/app_config.h"
#include "app/shell/locator_options.h"

namespace quorlen::ui {
class StateScope;
}

namespace quorlen::app {

class ServiceLocator;

// The pages the home library builds for the shell.
enum class HomeScreen { Management, Profile, Feed, LtiPlayer, OfflineLibrary };

// What the home library gives the shell: every service, state holder and
// page beyond the sign-in path. Filled by the library's one entry,
// `quorlen_home_library`.
struct HomeLibraryTable {
  // Registers the library's services and state holders in `locator`.
  void (*registerServices)(ServiceLocator& locator, const LocatorOptions& options);
  // Registers the library's state holders in `scope`; none twice.
  void (*provideStateHolders)(ui::StateScope& scope);
  // LtiPlayer reads `videoId` and `ltiToken`; Management opens the platform's
  // health tab; Profile and Feed take `config`.
  std::unique_ptr<Gtk::Widget> (*build)(HomeScreen screen, const AppConfig& config, const std::string& videoId,
                                        const std::optional<std::string>& ltiToken);
};

// The home library (lib/libquorlen_home.so): the feed, learning, account,
// creation, console and commerce pages and their services. The launcher
// opens only the app module, so the sign-in page maps none of it; the
// library is opened on the main loop by the first page that needs it (a
// signed-in user's home, an LMS launch, the offline library). A program
// linked with it (the tests) finds it in the process and never opens it.
class HomeModule {
 public:
  static HomeModule& instance();

  // The locator's options, for the library's services. Registers them at
  // once when the library is already in the process; otherwise when it is
  // opened. Called by setupLocator after every fill of the locator.
  void setLocatorOptions(LocatorOptions options);

  // The root's state holders: given the library's holders now or when it
  // is opened, until forgotten.
  void attachScope(ui::StateScope& scope);
  void forgetScope(ui::StateScope& scope);

  // The table when the library is in the process, without opening it.
  const HomeLibraryTable* present();
  // Opens the library if needed and registers its services and holders;
  // nullptr (logged once, with failure() saying why) when it cannot be
  // opened. Main thread only.
  const HomeLibraryTable* require();
  bool loaded() const { return table_ != nullptr; }
  const std::string& failure() const { return failure_; }

  // The page, or a page saying the app is incomplete when the library
  // cannot be opened.
  std::unique_ptr<Gtk::Widget> build(HomeScreen screen, const AppConfig& config, const std::string& videoId = {},
                                     const std::optional<std::string>& ltiToken = std::nullopt);

 private:
  HomeModule() = default;
  void adopt(const HomeLibraryTable* table);

  const HomeLibraryTable* table_ = nullptr;
  bool attempted_ = false;
  std::string failure_;
  // Until the library's services are registered.
  std::optional<LocatorOptions> options_;
  ui::StateScope* scope_ = nullptr;
};

}  // namespace quorlen::app

// The home library's entry, resolved by name.
extern "C" const quorlen::app::HomeLibraryTable* quorlen_home_library();
