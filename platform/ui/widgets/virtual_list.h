#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <gtkmm/adjustment.h>
#include <gtkmm/container.h>

namespace quorlen::ui {

// A vertical list of many rows of which only those in view, plus a margin
// above and below, exist as widgets: GTK 3 has no recycling list view, and
// ten thousand realised rows take seconds to lay out.
//
// The list is a plain container placed anywhere inside a Gtk::ScrolledWindow
// (directly, or in a box under a header of cards and filters, so that they
// all scroll as one surface). It follows the scrolled window's vertical
// adjustment and asks for the whole list's height: rows are measured as they
// appear, and rows never seen count at the mean measured height (or the
// estimate until one is measured).
//
// Rows are made by `build`. With `bind` set, a row leaving the view is kept
// and handed to bind() for another index instead of being destroyed, so rows
// are reused while scrolling. Rows must not keep the list's index as their
// identity across setRowCount(): a count change rebuilds every row.
class VirtualList : public Gtk::Container {
 public:
  struct Delegate {
    std::function<std::unique_ptr<Gtk::Widget>(std::size_t index)> build;
    // Optional: points a reused row at another index.
    std::function<void(std::size_t index, Gtk::Widget& row)> bind;
  };

  static constexpr int kDefaultMargin = 240;
  static constexpr int kDefaultRowEstimate = 64;

  explicit VirtualList(Delegate delegate, int marginPixels = kDefaultMargin, int rowEstimate = kDefaultRowEstimate);
  ~VirtualList() override;
  VirtualList(const VirtualList&) = delete;
  VirtualList& operator=(const VirtualList&) = delete;

  // New contents: every row is dropped and the rows in view are made again.
  void setRowCount(std::size_t count);
  std::size_t rowCount() const { return count_; }
  // Same count, changed data: the realised rows are rebuilt (or rebound) and
  // measured again.
  void refreshRows();

  // Rows that exist as widgets now.
  std::size_t realisedRowCount() const { return rows_.size(); }
  // The realised row of `index`, or nullptr.
  Gtk::Widget* rowAt(std::size_t index) const;
  // Indexes of the realised rows, ascending.
  std::vector<std::size_t> realisedIndexes() const;
  // Scrolls the enclosing scrolled window so that the row's top shows, once
  // the list is laid out.
  void scrollToRow(std::size_t index);
  // The row's top within the list, measured or estimated.
  int rowOffset(std::size_t index) const;

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_map() override;
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  GType child_type_vfunc() const override;
  void on_hierarchy_changed(Gtk::Widget* previousTop) override;

 private:
  void watchAdjustment();
  void applyPendingScroll();
  void scheduleUpdate();
  void updateRealised();
  int measure(Gtk::Widget& row, int width) const;
  int heightOf(std::size_t index) const;
  int estimate() const;
  int totalHeight() const;
  // The part of the list in view, in the list's own coordinates.
  bool visibleSpan(int& top, int& bottom) const;
  void dropRow(std::map<std::size_t, Gtk::Widget*>::iterator it);
  void dropAll();

  Delegate delegate_;
  int margin_;
  int rowEstimate_;
  std::size_t count_ = 0;
  // Measured heights at width_ (-1: never measured).
  std::vector<int> heights_;
  long long measuredSum_ = 0;
  std::size_t measuredCount_ = 0;
  int width_ = -1;
  // Realised rows by index; managed children of the list.
  std::map<std::size_t, Gtk::Widget*> rows_;
  Glib::RefPtr<Gtk::Adjustment> adjustment_;
  sigc::connection adjustmentValue_;
  sigc::connection adjustmentChanged_;
  sigc::connection idle_;
  bool updating_ = false;
  std::optional<std::size_t> pendingScroll_;
};

}  // namespace quorlen::ui
