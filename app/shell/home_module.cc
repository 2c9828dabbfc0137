/*
 * Finds the home library's function table, in the process or by opening the library, and calls
 * through it. Options and scope can arrive before the table: they wait in the module until adopt()
 * hands them over. build() goes through require(), so the first page asked for opens a library not
 * yet present.
 */
#include "app/shell/home_module.h"

#include <dlfcn.h>

#include "app/core/locator/service_locator.h"
#include "app/shell/missing_home_page.h"
#include "platform/loading/sibling_library.h"
#include "platform/log/log.h"
#include "platform/ui/state/state_scope.h"

namespace quorlen::app {
namespace {

constexpr const char* kLibraryFile = "libquorlen_home.so";
constexpr const char* kEntry = "quorlen_home_library";

using Entry = const HomeLibraryTable* (*)();

}  // namespace

HomeModule& HomeModule::instance() {
  static HomeModule module;
  return module;
}

void HomeModule::setLocatorOptions(LocatorOptions options) {
  options_ = std::move(options);
  if (const HomeLibraryTable* table = present()) adopt(table);
}

void HomeModule::attachScope(ui::StateScope& scope) {
  scope_ = &scope;
  if (const HomeLibraryTable* table = present()) adopt(table);
}

void HomeModule::forgetScope(ui::StateScope& scope) {
  if (scope_ == &scope) scope_ = nullptr;
}

const HomeLibraryTable* HomeModule::present() {
  if (table_) return table_;
  // Linked into the program: no opening, no second copy.
  if (auto entry = reinterpret_cast<Entry>(dlsym(RTLD_DEFAULT, kEntry))) table_ = entry();
  return table_;
}

const HomeLibraryTable* HomeModule::require() {
  // The opening is tried once. After a failure, later calls skip this block and return nullptr,
  // unless present() finds the entry by then.
  if (!present() && !attempted_) {
    attempted_ = true;
    // Static, because table_ comes from the library and is kept after this call.
    static loading::SiblingLibrary library(kLibraryFile, reinterpret_cast<const void*>(&HomeModule::instance));
    if (auto entry = reinterpret_cast<Entry>(library.find(kEntry))) {
      table_ = entry();
      log::debug(std::string("Opened ") + kLibraryFile);
    } else {
      failure_ = library.failure();
      log::error("The home pages cannot be shown: " + failure_);
    }
  }
  if (table_) adopt(table_);
  return table_;
}

void HomeModule::adopt(const HomeLibraryTable* table) {
  // Once per fill of the locator; the options are not kept beyond it.
  if (options_) {
    LocatorOptions options = std::move(*options_);
    // A moved-from optional still holds a value, so without the reset the next adopt() would
    // register the services again from emptied options.
    options_.reset();
    table->registerServices(sl(), options);
  }
  if (scope_) table->provideStateHolders(*scope_);
}

std::unique_ptr<Gtk::Widget> HomeModule::build(HomeScreen screen, const AppConfig& config, const std::string& videoId,
                                               const std::optional<std::string>& ltiToken) {
  const HomeLibraryTable* table = require();
  if (!table) return std::make_unique<MissingHomePage>();
  return table->build(screen, config, videoId, ltiToken);
}

}  // namespace quorlen::app
