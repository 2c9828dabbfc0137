#pragma once

#include <memory>
#include <optional>

#include <gtkmm/box.h>

#include "app/core/models/app_config.h"
#include "app/core/models/user_model.h"

namespace quorlen::app {

// The session router: the home screen for who is signed in, by role and by
// the tenant's business model. It reads the signed-in user when it routes
// and does not follow later changes; the sign-in and sign-out paths open a
// new router.
class AuthWrapper : public Gtk::Box {
 public:
  enum class Destination { Login, Management, Profile, Feed };

  // Routes at once, reading the session hub from the service locator.
  explicit AuthWrapper(AppConfig config);
  ~AuthWrapper() override;

  // Nobody signed in: login; role "admin": the console; a b2b tenant: the
  // own profile; otherwise the feed. A "manager" is routed like a learner.
  static Destination destinationFor(const std::optional<UserModel>& user, const AppConfig& config);

  // Routes again for a new configuration. A screen of another destination,
  // or one built with another configuration, is built anew in place (pages
  // pushed above the router stay); otherwise the screen stays as it is, so
  // its state survives. The console takes no configuration and always stays.
  void update(AppConfig config);

  Destination destination() const { return destination_; }
  const AppConfig& config() const { return config_; }
  Gtk::Widget* screen() const { return screen_.get(); }

 private:
  void route(bool configChanged);
  std::unique_ptr<Gtk::Widget> build(Destination destination) const;

  AppConfig config_;
  Destination destination_ = Destination::Login;
  std::unique_ptr<Gtk::Widget> screen_;
};

}  // namespace quorlen::app
