#pragma once

namespace quorlen::ui {

class Route;

// Told about every change of a navigator's stack, after the change is made.
// `previous` is the route below the one concerned (nullptr at the bottom).
// The routes passed stay valid for the duration of the call.
class NavigatorObserver {
 public:
  virtual ~NavigatorObserver() = default;
  virtual void didPush(Route& /*route*/, Route* /*previous*/) {}
  virtual void didPop(Route& /*route*/, Route* /*previous*/) {}
  virtual void didReplace(Route& /*newRoute*/, Route& /*oldRoute*/) {}
  virtual void didRemove(Route& /*route*/, Route* /*previous*/) {}
};

}  // namespace quorlen::ui
