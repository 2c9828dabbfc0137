#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include "platform/async/task.h"
#include "platform/ui/navigation/navigator_key.h"
#include "platform/ui/navigation/navigator_observer.h"
#include "platform/ui/navigation/result_slot.h"
#include "platform/ui/navigation/route.h"
#include "platform/ui/widgets/widget_tree.h"

namespace quorlen::ui {

// The page stack of a window: only the top page is shown. Every operation
// changes the stack first, then tells the observers, then completes the
// result of the route that left, so awaiting code runs against the new
// stack. Routes that left are destroyed on the next idle (a page usually
// pops itself from one of its own handlers). The first page cannot be
// popped or removed; removeAllAndPush() or replace() swap it.
//
// Every page above the first has a way back: its own control, marked with
// markBackControl(), or else the navigator's back bar above it. Escape,
// Alt+Left and the mouse's back button go back too (through the page's own
// control when it has one), unless a modal is open over the navigator.
class Navigator : public Gtk::Box {
 public:
  Navigator();
  ~Navigator() override;

  // Pages are shown with show_all(); mark parts that must stay hidden with
  // set_no_show_all().
  Route& push(std::unique_ptr<Gtk::Widget> page, RouteSettings settings = {});
  // Completes with the value given to pop(value), or nullopt when the page is
  // popped without one, replaced or removed.
  template <typename R>
  async::Task<std::optional<R>> pushForResult(std::unique_ptr<Gtk::Widget> page, RouteSettings settings = {}) {
    Route& route = push(std::move(page), std::move(settings));
    return ResultSlot::awaitResult<R>(route.result_);
  }

  bool pop();
  template <typename R>
  bool pop(R&& result) {
    return popWith(ResultSlot::wrap(std::forward<R>(result)));
  }
  bool canPop() const { return routes_.size() > 1; }
  // Pops until `predicate` holds for the top route (or only one is left).
  void popUntil(const std::function<bool(const Route&)>& predicate);
  // Replaces the top route (pushes when the stack is empty).
  Route& replace(std::unique_ptr<Gtk::Widget> page, RouteSettings settings = {});
  Route& removeAllAndPush(std::unique_ptr<Gtk::Widget> page, RouteSettings settings = {});
  // Takes any route but the last one off the stack.
  bool removeRoute(Route& route);

  Route* top() const { return routes_.empty() ? nullptr : routes_.back().get(); }
  size_t depth() const { return routes_.size(); }
  // 0 is the bottom of the stack.
  Route& routeAt(size_t index) const { return *routes_.at(index); }
  std::vector<std::string> routeNames() const;
  bool contains(const Route& route) const;

  void addObserver(NavigatorObserver& observer);
  void removeObserver(NavigatorObserver& observer);
  void attachKey(NavigatorKey& key);
  void setTransition(Gtk::StackTransitionType type, unsigned durationMs);

  // The nearest navigator above `widget` (or reachable from its root).
  static Navigator* of(const Gtk::Widget& widget);
  // Lets look-ups from below `owner` find this navigator, e.g. from dialogs
  // shown beside it in the same root.
  std::unique_ptr<WidgetTree::Attachment> reachableFrom(Gtk::Widget& owner);

  // Tells the navigator that `control` takes its page back, so it shows no
  // back bar of its own over that page and the back keys press `control`.
  static void markBackControl(Gtk::Button& control);
  // What the back keys do: presses the top page's own back control, else
  // pops. False when there is nothing to go back from.
  bool goBack();
  // The back bar's text and accessible name (the app's language).
  void setBackLabel(const std::string& label);
  bool backBarShown() const { return backBar_.get_visible(); }
  Gtk::Button& backBarButton() { return backButton_; }

 private:
  friend class NavigatorKey;
  bool popWith(std::any result);
  // `show`: false when the routes below are taken off first, so the page is
  // mapped only once the stack is as it will stay.
  Route& adopt(std::unique_ptr<Gtk::Widget> page, RouteSettings settings, bool show = true);
  std::unique_ptr<Route> detach(size_t index);
  Route& bury(std::unique_ptr<Route> route);
  void showTop();
  bool buryDead();
  template <typename F>
  void notify(F f);
  void queueBackBarUpdate();
  void updateBackBar();
  static Gtk::Button* ownBackControl(Gtk::Widget& widget);
  void onHierarchyChanged(Gtk::Widget* previousToplevel);
  bool onWindowKey(GdkEventKey* event);
  bool onWindowButton(GdkEventButton* event);
  bool mayGoBack() const;

  Gtk::Box backBar_;
  Gtk::Button backButton_;
  Gtk::Image backIcon_;
  Gtk::Label backLabel_;
  Gtk::Stack stack_;
  std::vector<std::unique_ptr<Route>> routes_;
  std::vector<std::unique_ptr<Route>> graveyard_;
  std::vector<NavigatorObserver*> observers_;
  NavigatorKey* key_ = nullptr;
  sigc::connection buryIdle_;
  sigc::connection backBarIdle_;
  sigc::connection windowKey_;
  sigc::connection windowButton_;
  unsigned nextPageId_ = 1;
  WidgetTree::Attachment self_;
};

}  // namespace quorlen::ui
