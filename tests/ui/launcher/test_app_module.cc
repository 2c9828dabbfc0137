// A minimal app module: records its entry-point arguments and attaches its
// content after a delay, so tests can see the window before the first frame.
#include <string>
#include <vector>

#include <gtkmm.h>

#include "platform/ui/embedding/binding.h"
#include "platform/ui/embedding/plugin_registry.h"

namespace {
std::vector<std::string> receivedArguments;
std::vector<std::string> registeredPlugins;
bool entered = false;
bool contentAttached = false;
}  // namespace

extern "C" __attribute__((visibility("default"))) const std::vector<std::string>* test_app_module_arguments() {
  return entered ? &receivedArguments : nullptr;
}

extern "C" __attribute__((visibility("default"))) const std::vector<std::string>* test_app_module_plugins() {
  return entered ? &registeredPlugins : nullptr;
}

extern "C" __attribute__((visibility("default"))) bool test_app_module_content_attached() { return contentAttached; }

extern "C" __attribute__((visibility("default"))) void quorlen_app_main(quorlen::ui::Binding* binding) {
  entered = true;
  receivedArguments = binding->entryPointArguments();
  registeredPlugins = binding->plugins().pluginNames();
  Glib::signal_timeout().connect_once(
      [binding] {
        contentAttached = true;
        binding->runApp(Gtk::manage(new Gtk::Label("ready")));
      },
      300);
}
