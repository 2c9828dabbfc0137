#include "platform/ui/widgets/virtual_list.h"

#include <algorithm>

#include <glibmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/viewport.h>

#include "platform/log/log.h"

namespace quorlen::ui {

VirtualList::VirtualList(Delegate delegate, int marginPixels, int rowEstimate)
    : delegate_(std::move(delegate)), margin_(std::max(0, marginPixels)), rowEstimate_(std::max(1, rowEstimate)) {
  set_has_window(false);
  set_redraw_on_allocate(false);
}

VirtualList::~VirtualList() {
  idle_.disconnect();
  adjustmentValue_.disconnect();
  adjustmentChanged_.disconnect();
  dropAll();
}

void VirtualList::setRowCount(std::size_t count) {
  dropAll();
  pendingScroll_.reset();
  count_ = count;
  heights_.assign(count, -1);
  measuredSum_ = 0;
  measuredCount_ = 0;
  queue_resize();
  scheduleUpdate();
}

void VirtualList::refreshRows() {
  std::vector<std::size_t> indexes = realisedIndexes();
  for (std::size_t index : indexes) {
    auto it = rows_.find(index);
    if (it == rows_.end()) continue;
    if (delegate_.bind) {
      delegate_.bind(index, *it->second);
    } else {
      dropRow(it);
    }
  }
  // Every realised row's height may have changed.
  for (std::size_t index : indexes) {
    if (heights_[index] >= 0) {
      measuredSum_ -= heights_[index];
      --measuredCount_;
      heights_[index] = -1;
    }
  }
  queue_resize();
  scheduleUpdate();
}

Gtk::Widget* VirtualList::rowAt(std::size_t index) const {
  auto it = rows_.find(index);
  return it == rows_.end() ? nullptr : it->second;
}

std::vector<std::size_t> VirtualList::realisedIndexes() const {
  std::vector<std::size_t> indexes;
  indexes.reserve(rows_.size());
  for (const auto& [index, row] : rows_) indexes.push_back(index);
  return indexes;
}

void VirtualList::scrollToRow(std::size_t index) {
  if (index >= count_) return;
  // Applied once the list has its height: right after a count change the
  // scrolled window would clamp the value to the old height.
  pendingScroll_ = index;
  queue_resize();
  scheduleUpdate();
}

void VirtualList::applyPendingScroll() {
  if (!pendingScroll_ || !adjustment_) return;
  // Not laid out at the list's height yet: a later allocation comes back.
  if (get_allocated_height() < totalHeight()) return;
  const std::size_t index = *pendingScroll_;
  pendingScroll_.reset();
  if (index >= count_) return;
  Gtk::Widget* content = nullptr;
  if (auto* scrolled = dynamic_cast<Gtk::ScrolledWindow*>(get_ancestor(GTK_TYPE_SCROLLED_WINDOW))) {
    content = scrolled->get_child();
    if (auto* viewport = dynamic_cast<Gtk::Viewport*>(content)) content = viewport->get_child();
  }
  int x = 0, y = 0;
  if (content && content != this) translate_coordinates(*content, 0, 0, x, y);
  adjustment_->set_value(y + rowOffset(index));
}

int VirtualList::rowOffset(std::size_t index) const {
  long long offset = 0;
  const std::size_t end = std::min(index, count_);
  const int fallback = estimate();
  for (std::size_t i = 0; i < end; ++i) offset += heights_[i] >= 0 ? heights_[i] : fallback;
  return static_cast<int>(offset);
}

Gtk::SizeRequestMode VirtualList::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void VirtualList::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = 0;
  natural = 0;
  for (const auto& [index, row] : rows_) {
    int rowMinimum = 0, rowNatural = 0;
    row->get_preferred_width(rowMinimum, rowNatural);
    minimum = std::max(minimum, rowMinimum);
    natural = std::max(natural, rowNatural);
  }
}

void VirtualList::get_preferred_height_vfunc(int& minimum, int& natural) const { minimum = natural = totalHeight(); }

void VirtualList::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  minimum = natural = totalHeight();
}

void VirtualList::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void VirtualList::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (allocation.get_width() != width_) {
    // Heights were measured for another width.
    width_ = allocation.get_width();
    std::fill(heights_.begin(), heights_.end(), -1);
    measuredSum_ = 0;
    measuredCount_ = 0;
    for (const auto& [index, row] : rows_) {
      heights_[index] = measure(*row, width_);
      measuredSum_ += heights_[index];
      ++measuredCount_;
    }
  }
  if (!rows_.empty()) {
    int y = allocation.get_y() + rowOffset(rows_.begin()->first);
    std::size_t previous = rows_.begin()->first;
    for (const auto& [index, row] : rows_) {
      for (std::size_t i = previous; i < index; ++i) y += heightOf(i);
      previous = index;
      Gtk::Allocation child(allocation.get_x(), y, allocation.get_width(), heightOf(index));
      row->size_allocate(child);
    }
  }
  // The view may now show rows that do not exist yet.
  scheduleUpdate();
}

void VirtualList::on_map() {
  Gtk::Container::on_map();
  // A list filled while it was hidden (a notebook's other page) makes its
  // rows now: showing it need not change its allocation or its adjustment.
  scheduleUpdate();
}

void VirtualList::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // The callback may destroy the row (the list's own destruction does).
  std::vector<Gtk::Widget*> rows;
  rows.reserve(rows_.size());
  for (const auto& [index, row] : rows_) rows.push_back(row);
  for (Gtk::Widget* row : rows) callback(row->gobj(), data);
}

void VirtualList::on_add(Gtk::Widget*) { log::warning("ui: rows of a virtual list come from its delegate"); }

void VirtualList::on_remove(Gtk::Widget* child) {
  for (auto it = rows_.begin(); it != rows_.end(); ++it) {
    if (it->second == child) {
      rows_.erase(it);
      break;
    }
  }
  if (child->get_parent() == this) child->unparent();
}

GType VirtualList::child_type_vfunc() const { return G_TYPE_NONE; }

void VirtualList::on_hierarchy_changed(Gtk::Widget* previousTop) {
  Gtk::Container::on_hierarchy_changed(previousTop);
  watchAdjustment();
}

void VirtualList::watchAdjustment() {
  auto* scrolled = dynamic_cast<Gtk::ScrolledWindow*>(get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
  Glib::RefPtr<Gtk::Adjustment> adjustment = scrolled ? scrolled->get_vadjustment() : Glib::RefPtr<Gtk::Adjustment>();
  if (adjustment == adjustment_) return;
  adjustmentValue_.disconnect();
  adjustmentChanged_.disconnect();
  adjustment_ = adjustment;
  if (adjustment_) {
    adjustmentValue_ = adjustment_->signal_value_changed().connect([this] { scheduleUpdate(); });
    adjustmentChanged_ = adjustment_->signal_changed().connect([this] { scheduleUpdate(); });
  }
  scheduleUpdate();
}

void VirtualList::scheduleUpdate() {
  if (idle_.connected()) return;
  // Before the next frame is drawn, and never inside a layout pass.
  idle_ = Glib::signal_idle().connect(
      [this] {
        updateRealised();
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE + 10);
}

void VirtualList::updateRealised() {
  idle_.disconnect();
  if (updating_) return;
  updating_ = true;
  int top = 0, bottom = 0;
  if (count_ == 0 || width_ <= 0 || !get_mapped() || !visibleSpan(top, bottom)) {
    // Nothing in view: keep what exists until the list shows again.
    if (count_ == 0) dropAll();
    updating_ = false;
    return;
  }
  if (pendingScroll_) {
    applyPendingScroll();
    visibleSpan(top, bottom);
  }
  top -= margin_;
  bottom += margin_;

  // The range of rows touching [top, bottom).
  std::size_t first = count_, last = 0;
  long long offset = 0;
  for (std::size_t i = 0; i < count_ && offset < bottom; ++i) {
    const int height = heightOf(i);
    if (offset + height > top) {
      if (first == count_) first = i;
      last = i;
    }
    offset += height;
  }

  std::vector<Gtk::Widget*> spare;
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (first != count_ && it->first >= first && it->first <= last) {
      ++it;
      continue;
    }
    if (delegate_.bind) {
      spare.push_back(it->second);
      it->second->set_child_visible(false);
      it = rows_.erase(it);
    } else {
      auto next = std::next(it);
      dropRow(it);
      it = next;
    }
  }

  bool resized = false;
  bool added = false;
  if (first != count_) {
    for (std::size_t i = first; i <= last; ++i) {
      if (rows_.count(i)) continue;
      Gtk::Widget* row = nullptr;
      if (!spare.empty()) {
        row = spare.back();
        spare.pop_back();
        row->set_child_visible(true);
        delegate_.bind(i, *row);
      } else {
        std::unique_ptr<Gtk::Widget> built = delegate_.build ? delegate_.build(i) : nullptr;
        if (!built) continue;
        row = Gtk::manage(built.release());
        row->set_parent(*this);
        row->show();
      }
      rows_.emplace(i, row);
      added = true;
      const int height = measure(*row, width_);
      if (heights_[i] != height) {
        if (heights_[i] >= 0) {
          measuredSum_ -= heights_[i];
        } else {
          ++measuredCount_;
        }
        heights_[i] = height;
        measuredSum_ += height;
        resized = true;
      }
    }
  }
  // Spare rows nobody took go now: only rows near the view exist.
  for (Gtk::Widget* row : spare) gtk_widget_destroy(row->gobj());
  updating_ = false;
  // Rows that changed the list's height need a new size, new rows a place;
  // the allocation that follows looks at the range once more, and with
  // nothing left to do the cycle ends.
  if (resized) {
    queue_resize();
  } else if (added) {
    queue_allocate();
  }
}

int VirtualList::measure(Gtk::Widget& row, int width) const {
  int minimum = 0, natural = 0;
  row.get_preferred_height_for_width(std::max(width, 1), minimum, natural);
  return std::max(natural, 1);
}

int VirtualList::heightOf(std::size_t index) const { return heights_[index] >= 0 ? heights_[index] : estimate(); }

int VirtualList::estimate() const {
  if (measuredCount_ == 0) return rowEstimate_;
  return std::max(1, static_cast<int>(measuredSum_ / static_cast<long long>(measuredCount_)));
}

int VirtualList::totalHeight() const {
  const long long unmeasured = static_cast<long long>(count_ - measuredCount_);
  const long long total = measuredSum_ + unmeasured * estimate();
  return static_cast<int>(std::min<long long>(total, 1'000'000'000LL));
}

bool VirtualList::visibleSpan(int& top, int& bottom) const {
  if (!adjustment_) {
    // Not scrolled: everything allocated is in view.
    top = 0;
    bottom = get_allocated_height();
    return true;
  }
  auto* scrolled =
      dynamic_cast<Gtk::ScrolledWindow*>(const_cast<VirtualList*>(this)->get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
  if (!scrolled) return false;
  Gtk::Widget* content = scrolled->get_child();
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(content)) content = viewport->get_child();
  int x = 0, y = 0;
  if (content && content != this) {
    // Both sit in the viewport's scrolled window: the difference is the
    // list's place in the scrolled content.
    if (!const_cast<VirtualList*>(this)->translate_coordinates(*content, 0, 0, x, y)) return false;
  }
  const double value = adjustment_->get_value();
  top = static_cast<int>(value) - y;
  bottom = top + static_cast<int>(adjustment_->get_page_size());
  return true;
}

void VirtualList::dropRow(std::map<std::size_t, Gtk::Widget*>::iterator it) {
  Gtk::Widget* row = it->second;
  rows_.erase(it);
  // Managed: destroying it removes it from the list (on_remove).
  gtk_widget_destroy(row->gobj());
}

void VirtualList::dropAll() {
  while (!rows_.empty()) dropRow(rows_.begin());
}

}  // namespace quorlen::ui
