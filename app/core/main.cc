/*
 * Start-up of the app module: the exported C function, whose unmangled name can be looked up at
 * run time, hands the binding to main, which loads the configuration before it builds the root
 * widget.
 */
#include "app/core/main.h"

#include <gtkmm.h>

#include "app/core/dot_env.h"
#include "app/core/tamsy_app.h"
#include "platform/log/log.h"
#include "platform/ui/embedding/binding.h"

namespace quorlen::app {

void main(ui::Binding& binding) {
  try {
    DotEnv::instance().load(binding.assetsDirectory() / ".env");
  } catch (const std::exception& e) {
    // Nothing is shown without a configuration.
    binding.terminate(1, std::string("Start-up failed: ") + e.what());
  }

  binding.setTitle("Quorlen");
  binding.runApp(Gtk::manage(new TamsyApp()));
}

}  // namespace quorlen::app

extern "C" __attribute__((visibility("default"))) void quorlen_app_main(quorlen::ui::Binding* binding) {
  quorlen::app::main(*binding);
}
