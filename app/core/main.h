#pragma once

namespace quorlen::ui {
class Binding;
}

namespace quorlen::app {

// The app module's entry point. The arguments the launcher hands over are
// available through the binding and not read.
void main(ui::Binding& binding);

}  // namespace quorlen::app
