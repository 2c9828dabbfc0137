#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <gtkmm/eventbox.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/stack.h>

#include "platform/async/clock.h"

namespace quorlen::ui {

// One page per viewport height, paged vertically (GTK 3 has no such view).
// Pages are made on demand by index and kept by key: only the current page
// and its two neighbours exist as widgets, and a page whose key is still in
// that window is kept as it is when the count grows (appending a page never
// rebuilds the pages already there).
//
// Input: Up/Down and Page Up/Down, one wheel notch or one touchpad gesture
// per page, and a vertical drag past a fifth of the height. A move animates
// (when the desktop allows animations); jumpToPage() does not. The user's
// input moves nothing while the delegate says the pager is held.
//
// On a move the pages leaving the window go first, then pageChanged fires,
// then the newcomers are built: whatever the handler prepares for the new
// page (players, say) is ready when its neighbours are made.
class VerticalPager : public Gtk::EventBox {
 public:
  struct Delegate {
    // The page's identity; a page is rebuilt only when its key changes.
    std::function<std::string(int index)> key;
    std::function<std::unique_ptr<Gtk::Widget>(int index)> build;
    // Runs for every existing page after each change of the window or count.
    std::function<void(int index, Gtk::Widget& page)> update;
    // True while the current page holds the pager (a dialog of its own is
    // open): drags, keys, the wheel and the touchpad move nothing. Calls
    // from code still move. None: never held.
    std::function<bool()> held;
  };

  static constexpr async::Milliseconds kTransition{250};

  explicit VerticalPager(Delegate delegate, int initialPage = 0, async::Clock& clock = async::Clock::system());
  ~VerticalPager() override;
  VerticalPager(const VerticalPager&) = delete;
  VerticalPager& operator=(const VerticalPager&) = delete;

  // The number of pages; the current page is kept (clamped into the range).
  void setPageCount(int count);
  int pageCount() const { return count_; }
  int currentPage() const { return current_; }

  // Animated moves; false when there is no such page.
  bool nextPage();
  bool previousPage();
  bool animateToPage(int index);
  // Without animation.
  bool jumpToPage(int index);
  // Runs update for every existing page (their data changed).
  void refreshPages();
  // Drops every page; nothing is built again until the count changes.
  void clear();

  // The page widget at `index`, when it exists.
  Gtk::Widget* pageAt(int index) const;
  int builtPageCount() const { return static_cast<int>(pages_.size()); }

  sigc::signal<void(int)>& signalPageChanged() { return pageChanged_; }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_scroll_event(GdkEventScroll* event) override;

 private:
  struct Page {
    int index;
    std::unique_ptr<Gtk::Widget> widget;
  };

  bool moveTo(int index, bool animate);
  void dropOutsideWindow();
  void buildWindow();
  void showCurrent(bool animate);
  void onDragEnd(double dx, double dy);
  bool held() const { return delegate_.held && delegate_.held(); }

  Delegate delegate_;
  async::Clock& clock_;
  int count_ = 0;
  int current_ = 0;
  std::map<std::string, Page> pages_;
  Gtk::Stack stack_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  // A wheel or touchpad gesture moves one page; the rest of it is ignored
  // until it ends (touchpad) or the transition is over (wheel notches).
  double scrollDelta_ = 0;
  bool scrollSpent_ = false;
  async::Timer scrollCooldown_;
  sigc::signal<void(int)> pageChanged_;
  bool cleared_ = false;
};

}  // namespace quorlen::ui
