#pragma once

#include "platform/async/task.h"

namespace quorlen::ui {
class Binding;
}

namespace quorlen::app {

// The app module's entry point: loads ".env" from the assets, starts
// telemetry, fills the service locator, prepares libmpv, starts the
// start-up tasks and runs the root view. A failure before the root view
// ends the program (binding.terminate) without showing anything. The
// arguments the launcher hands over are not read.
void main(ui::Binding& binding);

// The start-up tasks the root view waits for: the session restore and
// tenant discovery, then the notification set-up. Errors end the task.
async::Task<void> runStartupTasks();

// libmpv formats and parses numbers only with LC_NUMERIC "C" (GTK has set
// the user's locale by now). libmpv itself loads with the first player.
void initializeMediaLibrary();

}  // namespace quorlen::app
