#pragma once

#include <functional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"

namespace quorlen::ui {

// A vertical scrolled list that reloads when pulled down. Desktops have no
// pull gesture, so scrolling up past the top of the list (the scrolled
// window's top overshoot) stands for it. A spinner shows above the list until
// the reload's task ends; pulls during a reload are ignored.
//
// The reload runs on its own: it usually is a shared state holder's load,
// which must finish (and clear its loading flag) even when the list goes
// away first.
class PullToRefresh : public Gtk::Box {
 public:
  using Reload = std::function<async::Task<void>()>;

  // `spinnerName` is the spinner's accessible name.
  PullToRefresh(Reload reload, const std::string& spinnerName);
  ~PullToRefresh() override;

  // Starts the reload as a pull does.
  void refresh();
  bool refreshing() const { return refreshing_; }

  Gtk::ScrolledWindow& scroller() { return scroller_; }
  Gtk::Spinner& spinner() { return spinner_; }

 private:
  void finished();

  Reload reload_;
  Gtk::Spinner spinner_;
  Gtk::ScrolledWindow scroller_;
  bool refreshing_ = false;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::ui
