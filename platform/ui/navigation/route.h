#pragma once

#include <memory>

#include <gtkmm/widget.h>

#include "platform/ui/navigation/result_slot.h"
#include "platform/ui/navigation/route_settings.h"

namespace quorlen::ui {

class Navigator;

// One page on a navigator: the page widget (owned), its settings and its
// pending result. Routes are created and destroyed by the navigator only; a
// route taken off the stack lives on until the next idle, so a page can pop
// itself from its own signal handler.
class Route {
 public:
  Route(std::unique_ptr<Gtk::Widget> page, RouteSettings settings);
  ~Route();
  Route(const Route&) = delete;
  Route& operator=(const Route&) = delete;

  const RouteSettings& settings() const { return settings_; }
  const std::string& name() const { return settings_.name; }
  Gtk::Widget& page() const { return *page_; }

  // The navigator holding the route; nullptr once it left the stack.
  Navigator* navigator() const { return navigator_; }
  bool isActive() const { return navigator_ != nullptr; }
  bool isCurrent() const;
  bool isFirst() const;
  // Takes the route off its stack: popped when on top, removed from under
  // the top otherwise. Nothing happens once it left or while it is the first.
  void leave();

  // The route whose page contains `widget`, or nullptr.
  static Route* of(const Gtk::Widget& widget);

 private:
  friend class Navigator;

  std::unique_ptr<Gtk::Widget> page_;
  RouteSettings settings_;
  std::shared_ptr<ResultSlot> result_ = std::make_shared<ResultSlot>();
  Navigator* navigator_ = nullptr;
};

}  // namespace quorlen::ui
