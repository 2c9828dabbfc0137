#pragma once

#include "platform/ui/navigation/navigator_key.h"
#include "platform/ui/navigation/route_observer.h"

namespace quorlen::app {

// The themed application's root navigator, for code without a widget to
// start a look-up from (empty while the splash or the error page shows).
ui::NavigatorKey& globalNavigatorKey();

// The app-wide route observer, added to the root navigator; the player
// page subscribes to it to learn when it is covered and uncovered.
ui::RouteObserver& routeObserver();

}  // namespace quorlen::app
