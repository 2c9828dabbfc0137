/*
 * Shows one page at a time in a Gtk::Stack that holds widgets for the current index and its direct
 * neighbours. Keys, scrolling and drags end in moveTo(), which sets current_, then drops, signals,
 * builds and shows. setPageCount() clamps current_ and runs the same steps; it has to come first,
 * since count_ starts at 0 and moveTo() refuses an index outside it. Pages are matched by the
 * delegate's key, so an index shift does not rebuild them.
 */
#include "platform/ui/widgets/vertical_pager.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include <gdk/gdkkeysyms.h>

namespace quorlen::ui {

namespace {

// A drag pages once it has covered this share of the pager's height.
constexpr double kDragShare = 0.2;
// Smooth-scroll units of one wheel notch: a touchpad gesture pages once it
// has scrolled as far.
constexpr double kSmoothScrollStep = 1.0;

}  // namespace

VerticalPager::VerticalPager(Delegate delegate, int initialPage, async::Clock& clock)
    : delegate_(std::move(delegate)), clock_(clock), current_(std::max(0, initialPage)) {
  set_can_focus(true);
  add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::KEY_PRESS_MASK | Gdk::BUTTON_PRESS_MASK |
             Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
  stack_.set_hhomogeneous(true);
  stack_.set_vhomogeneous(true);
  stack_.set_interpolate_size(false);
  add(stack_);
  stack_.show();

  // Capture phase: the pages' own controls (the video surface takes every
  // click) would otherwise swallow the drag.
  drag_ = Gtk::GestureDrag::create(*this);
  drag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  drag_->set_button(GDK_BUTTON_PRIMARY);
  drag_->signal_drag_end().connect([this](double dx, double dy) { onDragEnd(dx, dy); });
}

VerticalPager::~VerticalPager() { clear(); }

void VerticalPager::setPageCount(int count) {
  cleared_ = false;
  count_ = std::max(0, count);
  // Zero pages are handled apart because std::clamp needs an upper bound not below the lower one,
  // and count_ - 1 would be -1. With current_ 4 and a new count of 3 the result is 2, which is
  // signalled as a move.
  const int clamped = count_ == 0 ? 0 : std::clamp(current_, 0, count_ - 1);
  const bool moved = clamped != current_;
  current_ = clamped;
  dropOutsideWindow();
  if (moved) pageChanged_.emit(current_);
  buildWindow();
  showCurrent(false);
}

bool VerticalPager::nextPage() { return animateToPage(current_ + 1); }
bool VerticalPager::previousPage() { return animateToPage(current_ - 1); }
bool VerticalPager::animateToPage(int index) { return moveTo(index, true); }
bool VerticalPager::jumpToPage(int index) { return moveTo(index, false); }

bool VerticalPager::moveTo(int index, bool animate) {
  // clear() leaves count_ as it was, so cleared_ is what refuses moves until setPageCount() runs
  // again.
  if (index < 0 || index >= count_ || cleared_) return false;
  if (index == current_) return true;
  current_ = index;
  dropOutsideWindow();
  pageChanged_.emit(current_);
  // A pageChanged_ handler may have moved the pager again; both steps from here read current_
  // afresh.
  buildWindow();
  showCurrent(animate);
  return true;
}

void VerticalPager::refreshPages() {
  if (!delegate_.update) return;
  for (auto& [key, page] : pages_) delegate_.update(page.index, *page.widget);
}

void VerticalPager::clear() {
  cleared_ = true;
  for (auto& [key, page] : pages_) stack_.remove(*page.widget);
  pages_.clear();
}

Gtk::Widget* VerticalPager::pageAt(int index) const {
  for (const auto& [key, page] : pages_) {
    if (page.index == index) return page.widget.get();
  }
  return nullptr;
}

void VerticalPager::dropOutsideWindow() {
  // Keys are compared, not indexes: a page that went from index 2 to 3 stays if its key is still
  // wanted. With count_ 0 nothing is wanted and every page goes.
  std::set<std::string> wanted;
  for (int i = current_ - 1; i <= current_ + 1; ++i) {
    if (i >= 0 && i < count_) wanted.insert(delegate_.key(i));
  }
  for (auto it = pages_.begin(); it != pages_.end();) {
    if (wanted.count(it->first) == 0) {
      stack_.remove(*it->second.widget);
      it = pages_.erase(it);
    } else {
      ++it;
    }
  }
}

void VerticalPager::buildWindow() {
  if (cleared_) return;
  for (int i = current_ - 1; i <= current_ + 1; ++i) {
    if (i < 0 || i >= count_) continue;
    const std::string key = delegate_.key(i);
    auto found = pages_.find(key);
    if (found != pages_.end()) {
      // The key may stand at another index now, and pageAt() searches by index.
      found->second.index = i;
      continue;
    }
    std::unique_ptr<Gtk::Widget> widget = delegate_.build(i);
    // A null widget leaves a gap: pageAt() returns null for that index and showCurrent() then
    // switches nothing.
    if (!widget) continue;
    stack_.add(*widget);
    // A Gtk::Stack switches only to a child that is itself visible, so this has to precede
    // showCurrent().
    widget->show_all();
    pages_.emplace(key, Page{i, std::move(widget)});
  }
  refreshPages();
}

void VerticalPager::showCurrent(bool animate) {
  Gtk::Widget* page = pageAt(current_);
  if (!page || stack_.get_visible_child() == page) return;
  Gtk::Widget* shown = stack_.get_visible_child();
  int shownIndex = current_;
  for (const auto& [key, p] : pages_) {
    if (p.widget.get() == shown) shownIndex = p.index;
  }
  // Going from 2 to 3, 2 < 3 slides up; going from 3 to 2 slides down. With no visible child there
  // is nothing to slide from.
  const auto transition = !animate || !shown      ? Gtk::STACK_TRANSITION_TYPE_NONE
                          : shownIndex < current_ ? Gtk::STACK_TRANSITION_TYPE_SLIDE_UP
                                                  : Gtk::STACK_TRANSITION_TYPE_SLIDE_DOWN;
  stack_.set_transition_type(transition);
  stack_.set_transition_duration(static_cast<guint>(kTransition.count()));
  stack_.set_visible_child(*page);
}

bool VerticalPager::on_key_press_event(GdkEventKey* event) {
  if (held()) return Gtk::EventBox::on_key_press_event(event);
  switch (event->keyval) {
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      nextPage();
      return true;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      previousPage();
      return true;
    default:
      return Gtk::EventBox::on_key_press_event(event);
  }
}

bool VerticalPager::on_scroll_event(GdkEventScroll* event) {
  // A gesture (a touchpad swipe, a spin of the wheel) pages once; it ends
  // with a stop event or a pause as long as a transition.
  const auto endLater = [this] {
    scrollCooldown_ = async::Timer::once(clock_, kTransition, [this] {
      scrollDelta_ = 0;
      scrollSpent_ = false;
    });
  };
  if (held()) {
    // What was scrolled before the hold does not add up with what comes after.
    scrollCooldown_.cancel();
    scrollDelta_ = 0;
    scrollSpent_ = false;
    return true;
  }
  int step = 0;
  if (event->direction == GDK_SCROLL_SMOOTH) {
    if (gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(event))) {
      scrollCooldown_.cancel();
      scrollDelta_ = 0;
      scrollSpent_ = false;
      return true;
    }
    // Deltas add up with their sign: 0.5, 0.25 and 0.25 reach 1.0 and give step 1, while 0.5
    // followed by -0.5 cancels out.
    if (!scrollSpent_) scrollDelta_ += event->delta_y;
    if (!scrollSpent_ && std::abs(scrollDelta_) >= kSmoothScrollStep) step = scrollDelta_ > 0 ? 1 : -1;
  } else if (!scrollSpent_ && event->direction == GDK_SCROLL_DOWN) {
    step = 1;
  } else if (!scrollSpent_ && event->direction == GDK_SCROLL_UP) {
    step = -1;
  }
  // Set before the check of step, so that a distance too short to page expires as well.
  endLater();
  if (step == 0) return true;
  scrollDelta_ = 0;
  scrollSpent_ = true;
  moveTo(current_ + step, true);
  return true;
}

void VerticalPager::onDragEnd(double dx, double dy) {
  // At a height of 600 a drag must cover 120. The floor of 1 keeps the threshold above zero before
  // allocation; at zero, a plain click with dx and dy 0 would page.
  const double threshold = std::max(1, get_allocated_height()) * kDragShare;
  if (held() || std::abs(dy) < threshold || std::abs(dy) < std::abs(dx)) return;
  // Claimed only after the checks, so short or mostly sideways drags stay with the page's own
  // controls.
  drag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
  // Dragging the content up shows the next page.
  moveTo(current_ + (dy < 0 ? 1 : -1), true);
}

}  // namespace quorlen::ui
