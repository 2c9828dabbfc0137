/*
 * Keeps a stack of routes in step with a Gtk::Stack that displays their pages. Adding goes through
 * adopt(); leaving goes through detach(), which takes the route off both, and then bury(), which
 * keeps it alive until an idle callback destroys it. In between, observers are told and the
 * route's result is completed, in that order. A back bar appears when the top page has something
 * below it and no back control of its own, and window key and button presses lead to the same
 * goBack().
 */
#include "platform/ui/navigation/navigator.h"

#include <algorithm>
#include <stdexcept>

#include <glibmm/main.h>
#include <gtkmm/window.h>

#include "platform/async/error_hook.h"
#include "platform/log/log.h"
#include "platform/ui/overlays/overlay_host.h"

namespace quorlen::ui {
namespace {
constexpr const char* kNavigatorKey = "quorlen-navigator";
constexpr const char* kBackControlClass = "navigator-back";
constexpr unsigned kMouseBackButton = 8;
}  // namespace

Navigator::Navigator()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), backBar_(Gtk::ORIENTATION_HORIZONTAL), self_(*this, kNavigatorKey, this) {
  get_style_context()->add_class("navigator");
  backBar_.get_style_context()->add_class("navigator-back-bar");
  backIcon_.set_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  content->pack_start(backIcon_, Gtk::PACK_SHRINK);
  content->pack_start(backLabel_, Gtk::PACK_SHRINK);
  backButton_.add(*content);
  backButton_.get_style_context()->add_class("flat");
  backButton_.set_halign(Gtk::ALIGN_START);
  backButton_.signal_clicked().connect([this] {
    if (canPop()) pop();
  });
  setBackLabel("Voltar");
  backBar_.pack_start(backButton_, Gtk::PACK_SHRINK);
  backBar_.show_all();
  // An ancestor's show_all() would otherwise reveal the bar; its visibility is left to
  // updateBackBar().
  backBar_.set_no_show_all(true);
  backBar_.hide();
  pack_start(backBar_, Gtk::PACK_SHRINK);
  signal_hierarchy_changed().connect(sigc::mem_fun(*this, &Navigator::onHierarchyChanged));
  stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  stack_.set_hexpand(true);
  stack_.set_vexpand(true);
  pack_start(stack_, true, true);
  stack_.show();
}

Navigator::~Navigator() {
  buryIdle_.disconnect();
  backBarIdle_.disconnect();
  windowKey_.disconnect();
  windowButton_.disconnect();
  // The key outlives this navigator as far as it knows, so its back pointer must not dangle.
  if (key_) key_->navigator_ = nullptr;
  // Each route completes a result still awaited from an idle (~Route):
  // awaiting code must not run while the navigator is half destroyed.
  while (!routes_.empty()) detach(routes_.size() - 1);
  graveyard_.clear();
}

// Both checks throw before anything changes, so a rejected page leaves the stack as it was. On
// success the navigator owns the page.
Route& Navigator::adopt(std::unique_ptr<Gtk::Widget> page, RouteSettings settings, bool show) {
  if (!page) throw std::invalid_argument("Navigator: a page is required");
  if (page->get_parent()) throw std::invalid_argument("Navigator: the page is already inside another widget");
  auto route = std::make_unique<Route>(std::move(page), std::move(settings));
  route->navigator_ = this;
  Gtk::Widget& widget = route->page();
  // Must come before showTop(): a Gtk::Stack does not switch to a child that is not visible.
  widget.show_all();
  // The counter never goes down, so a name such as "page-3" is not reused after its page leaves.
  stack_.add(widget, "page-" + std::to_string(nextPageId_++));
  routes_.push_back(std::move(route));
  if (show) showTop();
  return *routes_.back();
}

void Navigator::showTop() {
  if (Route* route = top()) stack_.set_visible_child(route->page());
  updateBackBar();
}

// Returns ownership to the caller. The route leaves routes_ first, so top() already names its
// successor when showTop() runs, and the stack has switched pages before the old one is removed.
// With pages a and b, detach(1) shows a and then removes b.
std::unique_ptr<Route> Navigator::detach(size_t index) {
  auto route = std::move(routes_.at(index));
  routes_.erase(routes_.begin() + static_cast<std::ptrdiff_t>(index));
  // Only the shown page hands over; a page below leaves unseen.
  if (stack_.get_visible_child() == &route->page()) showTop();
  stack_.remove(route->page());
  // A page taken from under the top can leave the top page first.
  updateBackBar();
  route->navigator_ = nullptr;
  return route;
}

// The returned reference stays good until the idle callback runs, which is what lets observers
// still look at a route that left. One idle serves however many routes are buried before it.
Route& Navigator::bury(std::unique_ptr<Route> route) {
  graveyard_.push_back(std::move(route));
  if (!buryIdle_.connected()) buryIdle_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &Navigator::buryDead));
  return *graveyard_.back();
}

bool Navigator::buryDead() {
  // A page's destructor may pop or push again; take the list first.
  auto dead = std::move(graveyard_);
  graveyard_.clear();
  // Destroys the pages now. Routes buried meanwhile land in the emptied member list, not in the
  // one being cleared.
  dead.clear();
  // While this callback runs its connection still counts as connected, so bury() adds no new idle;
  // returning true keeps this one for the routes that arrived.
  return !graveyard_.empty();
}

template <typename F>
void Navigator::notify(F f) {
  // Iterates over a copy because observers may add or remove observers. One removed during the
  // round is skipped by comparing pointers alone, so it may already be destroyed; one added is
  // first told of the next change.
  auto observers = observers_;
  for (NavigatorObserver* observer : observers) {
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) continue;
    async::guardCallback("navigator observer", [&] { f(*observer); });
  }
}

Route& Navigator::push(std::unique_ptr<Gtk::Widget> page, RouteSettings settings) {
  // Read before the new page goes on; null when the stack was empty.
  Route* previous = top();
  Route& route = adopt(std::move(page), std::move(settings));
  notify([&](NavigatorObserver& o) { o.didPush(route, previous); });
  return route;
}

bool Navigator::pop() { return popWith(std::any()); }

bool Navigator::popWith(std::any result) {
  if (!canPop()) {
    log::warning("Navigator: the first page cannot be popped");
    return false;
  }
  Route& route = bury(detach(routes_.size() - 1));
  Route* previous = top();
  // A shared copy, so the slot outlives the route whatever the observers do.
  auto slot = route.result_;
  notify([&](NavigatorObserver& o) { o.didPop(route, previous); });
  // May resume code that destroys this navigator: nothing after it.
  slot->complete(std::move(result));
  return true;
}

// The predicate is tested before each pop, so nothing leaves if the top already matches. With a,
// b, c and a predicate for b, c is popped and b stays. Each step is a full pop with its own
// notices.
void Navigator::popUntil(const std::function<bool(const Route&)>& predicate) {
  while (canPop() && !predicate(*top())) pop();
}

Route& Navigator::replace(std::unique_ptr<Gtk::Widget> page, RouteSettings settings) {
  if (routes_.empty()) return push(std::move(page), std::move(settings));
  // The new page is shown by the detach: mapped, it already is the route it
  // replaced (first, when that one was).
  Route& route = adopt(std::move(page), std::move(settings), false);
  // The new page is already last, so the old top is second from the end: replacing b in a, b gives
  // a, b, c, and index 2 - 1 = 1 is b.
  Route& old = bury(detach(routes_.size() - 2));
  auto slot = old.result_;
  notify([&](NavigatorObserver& o) { o.didReplace(route, old); });
  slot->complete(std::any());
  return route;
}

Route& Navigator::removeAllAndPush(std::unique_ptr<Gtk::Widget> page, RouteSettings settings) {
  Route* oldTop = top();
  // Shown at once only when there is nothing to take off first.
  Route& route = adopt(std::move(page), std::move(settings), routes_.empty());
  // Bottom-up, so the new page is shown (when the old top goes) once it is
  // alone on the stack.
  std::vector<std::unique_ptr<Route>> detached;
  while (routes_.size() > 1) detached.push_back(detach(0));
  // Top-down, each with the route that was below it.
  std::vector<std::pair<Route*, Route*>> removed;
  // For a, b and a new page c, detached holds a, b. Walking it backwards gives removed as (b, a),
  // (a, null): each entry gets its lower neighbour when the next one is buried. The pointers stay
  // good as the graveyard grows, since it moves owners and not routes.
  for (auto it = detached.rbegin(); it != detached.rend(); ++it) {
    Route& gone = bury(std::move(*it));
    if (!removed.empty()) removed.back().second = &gone;
    removed.emplace_back(&gone, nullptr);
  }
  // Collected before any observer runs; results are completed after all the notices, when the new
  // stack is final.
  std::vector<std::shared_ptr<ResultSlot>> slots;
  for (auto& [gone, below] : removed) slots.push_back(gone->result_);
  notify([&](NavigatorObserver& o) { o.didPush(route, oldTop); });
  for (auto& [gone, below] : removed) notify([&](NavigatorObserver& o) { o.didRemove(*gone, below); });
  for (auto& slot : slots) slot->complete(std::any());
  return route;
}

bool Navigator::removeRoute(Route& route) {
  auto it = std::find_if(routes_.begin(), routes_.end(), [&](const auto& r) { return r.get() == &route; });
  if (it == routes_.end()) return false;
  if (routes_.size() == 1) {
    log::warning("Navigator: the last page cannot be removed");
    return false;
  }
  // Turned into an index because detach() erases from the vector, which invalidates the iterator.
  size_t index = static_cast<size_t>(it - routes_.begin());
  Route* previous = index > 0 ? routes_[index - 1].get() : nullptr;
  Route& gone = bury(detach(index));
  auto slot = gone.result_;
  notify([&](NavigatorObserver& o) { o.didRemove(gone, previous); });
  slot->complete(std::any());
  return true;
}

std::vector<std::string> Navigator::routeNames() const {
  std::vector<std::string> names;
  for (const auto& r : routes_) names.push_back(r->name());
  return names;
}

bool Navigator::contains(const Route& route) const {
  return std::any_of(routes_.begin(), routes_.end(), [&](const auto& r) { return r.get() == &route; });
}

void Navigator::addObserver(NavigatorObserver& observer) {
  if (std::find(observers_.begin(), observers_.end(), &observer) == observers_.end()) observers_.push_back(&observer);
}

void Navigator::removeObserver(NavigatorObserver& observer) { std::erase(observers_, &observer); }

void Navigator::attachKey(NavigatorKey& key) {
  // Key and navigator are linked one to one, so both former partners are unlinked before the new
  // pair is joined.
  if (key_) key_->navigator_ = nullptr;
  if (key.navigator_) key.navigator_->key_ = nullptr;
  key_ = &key;
  key.navigator_ = this;
}

void Navigator::setTransition(Gtk::StackTransitionType type, unsigned durationMs) {
  stack_.set_transition_type(type);
  stack_.set_transition_duration(durationMs);
}

Navigator* Navigator::of(const Gtk::Widget& widget) {
  return static_cast<Navigator*>(WidgetTree::find(widget, kNavigatorKey));
}

std::unique_ptr<WidgetTree::Attachment> Navigator::reachableFrom(Gtk::Widget& owner) {
  return std::make_unique<WidgetTree::Attachment>(owner, kNavigatorKey, this);
}

void Navigator::markBackControl(Gtk::Button& control) {
  control.get_style_context()->add_class(kBackControlClass);
  // Pages often build their header once shown.
  auto update = [&control] {
    if (Navigator* navigator = of(control)) navigator->queueBackBarUpdate();
  };
  control.signal_map().connect(update);
  control.signal_unmap().connect(update);
}

void Navigator::setBackLabel(const std::string& label) {
  backLabel_.set_text(label);
  backButton_.get_accessible()->set_name(label);
  backButton_.set_tooltip_text(label);
}

Gtk::Button* Navigator::ownBackControl(Gtk::Widget& widget) {
  // Hidden parts are skipped with all they contain, including pages an inner stack is not showing,
  // so a back control the user cannot see does not count. The search is depth first and takes the
  // first match.
  if (!widget.get_visible() || !widget.get_child_visible()) return nullptr;
  if (widget.get_style_context()->has_class(kBackControlClass)) return dynamic_cast<Gtk::Button*>(&widget);
  auto* container = dynamic_cast<Gtk::Container*>(&widget);
  if (!container) return nullptr;
  for (Gtk::Widget* child : container->get_children()) {
    if (Gtk::Button* found = ownBackControl(*child)) return found;
  }
  return nullptr;
}

void Navigator::queueBackBarUpdate() {
  // Several map and unmap signals in one turn share a single update. Its priority is ahead of
  // GTK's resize and redraw, so the bar is right before the next paint.
  if (backBarIdle_.connected()) return;
  backBarIdle_ = Glib::signal_idle().connect(
      [this] {
        updateBackBar();
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE);
}

void Navigator::updateBackBar() {
  Route* route = top();
  const bool needed = route && canPop() && !ownBackControl(route->page());
  if (needed != backBar_.get_visible()) backBar_.set_visible(needed);
}

void Navigator::onHierarchyChanged(Gtk::Widget*) {
  // The old window may live on without this navigator, so its handlers are dropped before looking
  // for a new one.
  windowKey_.disconnect();
  windowButton_.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  // After the window's own handling: a focused widget that uses the key
  // (an entry, an open modal) keeps it.
  windowKey_ = window->signal_key_press_event().connect(sigc::mem_fun(*this, &Navigator::onWindowKey), true);
  window->add_events(Gdk::BUTTON_PRESS_MASK);
  windowButton_ = window->signal_button_press_event().connect(sigc::mem_fun(*this, &Navigator::onWindowButton), true);
}

// An unmapped navigator, such as one in a hidden tab, ignores back input. Having no overlay host
// counts as having no modal open.
bool Navigator::mayGoBack() const {
  if (!get_mapped() || !canPop()) return false;
  OverlayHost* host = OverlayHost::of(*this);
  return !host || host->modalCount() == 0;
}

bool Navigator::onWindowKey(GdkEventKey* event) {
  // Drops lock keys and button bits from the state. Alt+Left with Num Lock on still compares equal
  // to GDK_MOD1_MASK.
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const bool escape = event->keyval == GDK_KEY_Escape && modifiers == 0;
  const bool altLeft =
      (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left) && modifiers == GDK_MOD1_MASK;
  const bool backKey = event->keyval == GDK_KEY_Back && modifiers == 0;
  if (!escape && !altLeft && !backKey) return false;
  if (!mayGoBack()) return false;
  return goBack();
}

bool Navigator::onWindowButton(GdkEventButton* event) {
  // A double click also sends a GDK_2BUTTON_PRESS after its two plain presses; checking the type
  // keeps that from going back a third time.
  if (event->type != GDK_BUTTON_PRESS || event->button != kMouseBackButton || !mayGoBack()) return false;
  return goBack();
}

bool Navigator::goBack() {
  Route* route = top();
  if (!route || !canPop()) return false;
  if (Gtk::Button* own = ownBackControl(route->page())) {
    // A disabled control means the page does not allow leaving now. The input counts as handled,
    // so nothing else acts on it and no pop happens behind the page's back.
    if (!own->is_sensitive()) return true;
    // The page's handler decides what going back means and may not pop at all. It may also destroy
    // this navigator, so no member is touched afterwards.
    own->clicked();
    return true;
  }
  return pop();
}

}  // namespace quorlen::ui
