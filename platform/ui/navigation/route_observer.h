#pragma once

#include <map>
#include <vector>

#include "platform/ui/navigation/navigator_observer.h"
#include "platform/ui/navigation/route_aware.h"

namespace quorlen::ui {

// The app-wide route observer: added once to the root navigator, it relays
// stack changes to the RouteAware objects subscribed to each route.
// Subscriptions end by unsubscribe() or when their route leaves the stack.
class RouteObserver : public NavigatorObserver {
 public:
  // Calls aware.didPush() at once (the route is already on the stack).
  void subscribe(RouteAware& aware, Route& route);
  // From every route it was subscribed to.
  void unsubscribe(RouteAware& aware);
  size_t subscriberCount(const Route& route) const;

  void didPush(Route& route, Route* previous) override;
  void didPop(Route& route, Route* previous) override;
  void didReplace(Route& newRoute, Route& oldRoute) override;
  void didRemove(Route& route, Route* previous) override;

 private:
  // Snapshot, so a listener may unsubscribe itself or others while called.
  std::vector<RouteAware*> subscribers(const Route* route) const;
  bool isSubscribed(const Route* route, RouteAware* aware) const;
  void routeGone(Route& route);
  template <typename F>
  void each(const Route* route, F f);

  std::map<const Route*, std::vector<RouteAware*>> listeners_;
};

}  // namespace quorlen::ui
