#include "app/account/b2b_dashboard.h"

namespace quorlen::app {

B2BDashboard::B2BDashboard(AppConfig config) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), config_(std::move(config)) {}

}  // namespace quorlen::app
