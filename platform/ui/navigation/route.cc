/*
 * Ties a page widget to its route through object data, so that of() can get from a widget to its
 * route, and answers questions about stack position by asking the navigator.
 */
#include "platform/ui/navigation/route.h"

#include "platform/ui/navigation/navigator.h"
#include "platform/ui/widgets/widget_tree.h"

namespace quorlen::ui {
namespace {
constexpr const char* kRouteKey = "quorlen-route";
}

Route::Route(std::unique_ptr<Gtk::Widget> page, RouteSettings settings)
    : page_(std::move(page)), settings_(std::move(settings)) {
  g_object_set_data(G_OBJECT(page_->gobj()), kRouteKey, this);
}

Route::~Route() {
  // Cleared while the page still exists: page_ is destroyed only after this body.
  g_object_set_data(G_OBJECT(page_->gobj()), kRouteKey, nullptr);
  // Code still awaiting the route gets an empty result; a completed slot is left alone.
  ResultSlot::completeLater(result_);
}

bool Route::isCurrent() const { return navigator_ && navigator_->top() == this; }

bool Route::isFirst() const { return navigator_ && navigator_->depth() > 0 && &navigator_->routeAt(0) == this; }

void Route::leave() {
  if (!navigator_ || isFirst()) return;
  if (isCurrent())
    navigator_->pop();
  else
    navigator_->removeRoute(*this);
}

Route* Route::of(const Gtk::Widget& widget) { return static_cast<Route*>(WidgetTree::find(widget, kRouteKey)); }

}  // namespace quorlen::ui
