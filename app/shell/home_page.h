#pragma once

#include <memory>

#include <gtkmm/box.h>

#include "app/core/models/app_config.h"
#include "app/shell/home_choice.h"

namespace quorlen::app {

// The bottom page of the themed application. The root hands it the home
// choice again at every new configuration: the same kind of home stays (the
// session router routes again), another kind replaces it, and the pages
// above it stay.
class HomePage : public Gtk::Box {
 public:
  HomePage(HomeChoice choice, const AppConfig& config);
  ~HomePage() override;

  void update(HomeChoice choice, const AppConfig& config);

  const HomeChoice& choice() const { return choice_; }
  Gtk::Widget* content() const { return content_.get(); }

 private:
  std::unique_ptr<Gtk::Widget> build(const AppConfig& config) const;

  HomeChoice choice_;
  std::unique_ptr<Gtk::Widget> content_;
};

}  // namespace quorlen::app
