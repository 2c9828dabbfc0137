/*
 * Builds the widget for the current home choice and swaps it when another kind of home is chosen.
 * content_ owns the page while the box only holds it as a child, so a page is taken out of the box
 * before it is destroyed.
 */
#include "app/shell/home_page.h"

#include "app/account/onboarding_screen.h"
#include "app/shell/auth_wrapper.h"
#include "app/shell/home_module.h"

namespace quorlen::app {

HomePage::HomePage(HomeChoice choice, const AppConfig& config) : choice_(std::move(choice)) {
  content_ = build(config);
  pack_start(*content_, Gtk::PACK_EXPAND_WIDGET);
}

HomePage::~HomePage() {
  if (content_ && content_->get_parent() == this) remove(*content_);
}

void HomePage::update(HomeChoice choice, const AppConfig& config) {
  if (choice.sameHome(choice_)) {
    // Only the session router takes the new configuration; the player and onboarding pages stay as
    // built.
    if (auto* router = dynamic_cast<AuthWrapper*>(content_.get())) router->update(config);
    return;
  }
  // Set before build(), which reads choice_ to pick the page.
  choice_ = std::move(choice);
  auto next = build(config);
  pack_start(*next, Gtk::PACK_EXPAND_WIDGET);
  next->show_all();
  remove(*content_);
  content_ = std::move(next);
}

std::unique_ptr<Gtk::Widget> HomePage::build(const AppConfig& config) const {
  std::unique_ptr<Gtk::Widget> page;
  switch (choice_.kind) {
    case HomeChoice::Kind::LtiPlayer:
      page = HomeModule::instance().build(HomeScreen::LtiPlayer, config, choice_.videoId, choice_.ltiToken);
      break;
    case HomeChoice::Kind::Onboarding:
      page = std::make_unique<OnboardingScreen>(config);
      break;
    case HomeChoice::Kind::AuthWrapper:
      page = std::make_unique<AuthWrapper>(config);
      break;
  }
  page->set_hexpand(true);
  page->set_vexpand(true);
  return page;
}

}  // namespace quorlen::app
