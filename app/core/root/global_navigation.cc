/*
 * Holds two process-wide navigation objects, each created on first use and shared by its callers.
 */
#include "app/core/root/global_navigation.h"

namespace quorlen::app {

ui::NavigatorKey& globalNavigatorKey() {
  static ui::NavigatorKey key;
  return key;
}

ui::RouteObserver& routeObserver() {
  static ui::RouteObserver observer;
  return observer;
}

}  // namespace quorlen::app
