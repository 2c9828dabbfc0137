/*
 * Picks one screen from the signed-in user and the configuration and keeps it as the box's child.
 * Construction and update() both end in route(), which asks destinationFor() for the target,
 * leaves a still fitting screen alone and otherwise swaps in what build() returns.
 */
#include "app/shell/auth_wrapper.h"

#include "app/account/login_screen.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/shell/home_module.h"

namespace quorlen::app {

AuthWrapper::AuthWrapper(AppConfig config) : config_(std::move(config)) { route(false); }

AuthWrapper::~AuthWrapper() {
  if (screen_ && screen_->get_parent() == this) remove(*screen_);
}

AuthWrapper::Destination AuthWrapper::destinationFor(const std::optional<UserModel>& user, const AppConfig& config) {
  if (!user) return Destination::Login;
  // Tested before the tenant, so an admin of a b2b tenant gets Management, not Profile.
  if (user->role() == "admin") return Destination::Management;
  if (config.businessModel() == AppBusinessModel::b2b) return Destination::Profile;
  return Destination::Feed;
}

void AuthWrapper::update(AppConfig config) {
  // Compared before the move below overwrites the old configuration.
  const bool changed = !(config == config_);
  config_ = std::move(config);
  route(changed);
}

void AuthWrapper::route(bool configChanged) {
  const Destination destination = destinationFor(sl().get<services::AuthService>()->currentUser(), config_);
  const bool takesConfig = destination != Destination::Management;
  // On the first call screen_ is still null, which forces a build even when the target equals the
  // initial Login.
  if (screen_ && destination == destination_ && !(configChanged && takesConfig)) return;
  // Built before the old screen is touched, so an exception here leaves that one in place.
  auto next = build(destination);
  next->set_hexpand(true);
  next->set_vexpand(true);
  pack_start(*next, Gtk::PACK_EXPAND_WIDGET);
  next->show_all();
  if (screen_ && screen_->get_parent() == this) remove(*screen_);
  screen_ = std::move(next);
  destination_ = destination;
}

std::unique_ptr<Gtk::Widget> AuthWrapper::build(Destination destination) const {
  switch (destination) {
    case Destination::Login:
      return std::make_unique<LoginScreen>(config_);
    // The signed-in homes come from the home library, opened here the
    // first time.
    case Destination::Management:
      return HomeModule::instance().build(HomeScreen::Management, config_);
    case Destination::Profile:
      return HomeModule::instance().build(HomeScreen::Profile, config_);
    case Destination::Feed:
      return HomeModule::instance().build(HomeScreen::Feed, config_);
  }
  return nullptr;
}

}  // namespace quorlen::app
