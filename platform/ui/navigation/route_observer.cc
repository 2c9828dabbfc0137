/*
 * Keeps a list of listeners per route and turns the navigator's stack changes into calls on them.
 * A notification walks a copy of the list but checks the live one before each call. When a route
 * leaves, its listeners are told first and its entry is erased after.
 */
#include "platform/ui/navigation/route_observer.h"

#include <algorithm>

#include "platform/ui/navigation/route.h"

namespace quorlen::ui {

void RouteObserver::subscribe(RouteAware& aware, Route& route) {
  auto& list = listeners_[&route];
  // Subscribing twice to the same route adds nothing and brings no second didPush(); the same
  // object may still subscribe to other routes.
  if (std::find(list.begin(), list.end(), &aware) != list.end()) return;
  list.push_back(&aware);
  aware.didPush();
}

void RouteObserver::unsubscribe(RouteAware& aware) {
  for (auto it = listeners_.begin(); it != listeners_.end();) {
    std::erase(it->second, &aware);
    // An emptied list is dropped with its route key; erase() returns the next iterator, which
    // keeps the loop valid.
    it = it->second.empty() ? listeners_.erase(it) : std::next(it);
  }
}

size_t RouteObserver::subscriberCount(const Route& route) const {
  auto it = listeners_.find(&route);
  return it == listeners_.end() ? 0 : it->second.size();
}

std::vector<RouteAware*> RouteObserver::subscribers(const Route* route) const {
  auto it = listeners_.find(route);
  return it == listeners_.end() ? std::vector<RouteAware*>{} : it->second;
}

bool RouteObserver::isSubscribed(const Route* route, RouteAware* aware) const {
  auto it = listeners_.find(route);
  return it != listeners_.end() && std::find(it->second.begin(), it->second.end(), aware) != it->second.end();
}

template <typename F>
void RouteObserver::each(const Route* route, F f) {
  for (RouteAware* aware : subscribers(route)) {
    // An earlier listener in this pass may have unsubscribed this one and destroyed it, so the
    // copied pointer is used only while still listed.
    if (isSubscribed(route, aware)) f(*aware);
  }
}

void RouteObserver::routeGone(Route& route) {
  each(&route, [](RouteAware& a) { a.didPop(); });
  // The route is destroyed soon; its address may be reused by a new one.
  listeners_.erase(&route);
}

void RouteObserver::didPush(Route& /*route*/, Route* previous) {
  if (previous) each(previous, [](RouteAware& a) { a.didPushNext(); });
}

void RouteObserver::didPop(Route& route, Route* previous) {
  // The uncovered page hears first, then the one that left.
  if (previous) each(previous, [](RouteAware& a) { a.didPopNext(); });
  routeGone(route);
}

void RouteObserver::didReplace(Route& /*newRoute*/, Route& oldRoute) { routeGone(oldRoute); }

void RouteObserver::didRemove(Route& route, Route* previous) {
  // Removing the top route uncovers the one below it.
  if (previous && previous->isCurrent()) each(previous, [](RouteAware& a) { a.didPopNext(); });
  routeGone(route);
}

}  // namespace quorlen::ui
