#pragma once

namespace quorlen::ui {

// A page part that wants to know when its page is shown, covered or gone
// (subscribed through RouteObserver).
class RouteAware {
 public:
  virtual ~RouteAware() = default;
  // Its route is on the stack (called when subscribing).
  virtual void didPush() {}
  // Its route left the stack: popped, replaced or removed.
  virtual void didPop() {}
  // Another route was pushed over its route.
  virtual void didPushNext() {}
  // Its route is on top again.
  virtual void didPopNext() {}
};

}  // namespace quorlen::ui
