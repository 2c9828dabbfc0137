#include "platform/ui/widgets/virtual_list.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include "tests/support/test_support.h"
#include "tests/ui/toolkit/test_events.h"

namespace quorlen::ui {
namespace {

// Rows are labels of a fixed height, every tenth one three times as tall,
// under a 300-pixel header, in a 400×600 window.
class VirtualListTest : public ::testing::Test {
 protected:
  static constexpr int kRow = 40;
  static constexpr int kHeader = 300;
  static constexpr int kView = 600;

  struct Harness {
    Gtk::Window window;
    Gtk::ScrolledWindow scroller;
    Gtk::Box content{Gtk::ORIENTATION_VERTICAL};
    Gtk::Label header{"header"};
    std::unique_ptr<VirtualList> list;
  };

  void make(bool reuse, std::size_t count) {
    if (harness) {
      harness->window.hide();
      harness.reset();
      test::pumpPending();
    }
    harness = std::make_unique<Harness>();
    Gtk::Window& window = harness->window;
    Gtk::ScrolledWindow& scroller = harness->scroller;
    Gtk::Box& content = harness->content;
    Gtk::Label& header = harness->header;
    builds = binds = 0;
    VirtualList::Delegate delegate;
    delegate.build = [this](std::size_t index) {
      ++builds;
      auto label = std::make_unique<Gtk::Label>();
      shape(*label, index);
      return label;
    };
    if (reuse) {
      delegate.bind = [this](std::size_t index, Gtk::Widget& row) {
        ++binds;
        shape(static_cast<Gtk::Label&>(row), index);
      };
    }
    harness->list = std::make_unique<VirtualList>(delegate, kRow * 2, kRow);
    list = harness->list.get();
    header.set_size_request(-1, kHeader);
    content.pack_start(header, Gtk::PACK_SHRINK);
    content.pack_start(*list, Gtk::PACK_SHRINK);
    scroller.add(content);
    window.add(scroller);
    window.set_default_size(400, kView);
    window.show_all();
    list->setRowCount(count);
    settle();
  }

  void shape(Gtk::Label& label, std::size_t index) {
    label.set_text("row " + std::to_string(index));
    label.set_size_request(-1, index % 10 == 9 ? kRow * 3 : kRow);
  }

  // Waits until the list has laid out the rows the view needs.
  void settle() {
    ASSERT_TRUE(test::pumpUntil([&] { return list->get_allocated_width() > 1 && list->realisedRowCount() > 0; }));
    settleFrames();
  }

  // Waits until a painted frame, and the list's update after it, made no row:
  // every realised row then has its place from that frame's layout.
  void settleFrames() {
    for (int made = -1; made != builds + binds;) {
      made = builds + binds;
      ASSERT_TRUE(waitForPaintedFrame(*list));
      test::pumpPending();
    }
  }

  Glib::RefPtr<Gtk::Adjustment> adjustment() { return harness->scroller.get_vadjustment(); }

  // Every realised row lies within the view plus the margin.
  void expectOnlyRowsNearTheView() {
    const double top = adjustment()->get_value() - kHeader - kRow * 2;
    const double bottom = adjustment()->get_value() + adjustment()->get_page_size() - kHeader + kRow * 2;
    for (std::size_t index : list->realisedIndexes()) {
      Gtk::Widget* row = list->rowAt(index);
      int x = 0, y = 0;
      ASSERT_TRUE(row->translate_coordinates(*list, 0, 0, x, y));
      EXPECT_LT(y, bottom) << "row " << index;
      EXPECT_GT(y + row->get_allocated_height(), top) << "row " << index;
    }
    // Rows of 40 or 120 pixels: a view and two margins hold at most this many.
    EXPECT_LE(list->realisedRowCount(), std::size_t((kView + 4 * kRow) / kRow + 2));
  }

  std::unique_ptr<Harness> harness;
  VirtualList* list = nullptr;
  int builds = 0;
  int binds = 0;
};

TEST_F(VirtualListTest, OnlyRowsNearTheViewExistWhileScrollingToTheEndAndBack) {
  for (bool reuse : {false, true}) {
    SCOPED_TRACE(reuse ? "rebinding rows" : "building rows");
    make(reuse, 10000);
    // Under the header, the first rows show.
    EXPECT_EQ(list->realisedIndexes().front(), 0u);
    expectOnlyRowsNearTheView();

    for (double value : {1000.0, 50000.0, 1e9, 0.0}) {
      adjustment()->set_value(value);
      ASSERT_TRUE(test::pumpUntil([&] {
        if (list->realisedRowCount() == 0) return false;
        int x = 0, y = 0;
        Gtk::Widget* first = list->rowAt(list->realisedIndexes().front());
        return first->translate_coordinates(*list, 0, 0, x, y) &&
               y <= std::max(0.0, adjustment()->get_value() - kHeader);
      })) << value;
      settleFrames();
      expectOnlyRowsNearTheView();
    }
    // At the end the last row exists, at the list's bottom.
    adjustment()->set_value(adjustment()->get_upper());
    ASSERT_TRUE(test::pumpUntil([&] { return list->rowAt(9999) != nullptr; }));
    settleFrames();
    int x = 0, y = 0;
    ASSERT_TRUE(list->rowAt(9999)->translate_coordinates(*list, 0, 0, x, y));
    EXPECT_EQ(y + list->rowAt(9999)->get_allocated_height(), list->get_allocated_height());
    EXPECT_EQ(list->rowOffset(9999), y);
    // Settled: another pass over the idle queue builds or binds nothing.
    const int built = builds, bound = binds;
    test::pumpPending();
    EXPECT_EQ(builds, built);
    EXPECT_EQ(binds, bound);
    if (reuse) {
      EXPECT_GT(binds, 0);
      EXPECT_LT(builds, 40);
    }
  }
}

TEST_F(VirtualListTest, RowsShowTheirDataAfterACountChangeOrARefresh) {
  make(false, 3);
  ASSERT_EQ(list->realisedRowCount(), 3u);
  auto text = [&](std::size_t index) {
    auto* label = dynamic_cast<Gtk::Label*>(list->rowAt(index));
    return label ? std::string(label->get_text()) : "";
  };
  EXPECT_EQ(text(2), "row 2");
  const int before = builds;
  list->refreshRows();
  ASSERT_TRUE(test::pumpUntil([&] { return builds == before + 3; }));
  list->setRowCount(0);
  test::pumpPending();
  EXPECT_EQ(list->realisedRowCount(), 0u);
  list->setRowCount(12);
  // Scrolling to a row puts its top at the top of the view (or the view at
  // the end), and the row is made.
  list->scrollToRow(11);
  ASSERT_TRUE(test::pumpUntil([&] { return list->rowAt(11) != nullptr; }));
  test::pumpPending();
  EXPECT_EQ(text(11), "row 11");
  EXPECT_EQ(adjustment()->get_value(),
            std::min<double>(kHeader + list->rowOffset(11), adjustment()->get_upper() - adjustment()->get_page_size()));
}

TEST_F(VirtualListTest, AManagedListGoesWithItsWindowAndItsRows) {
  auto* window = new Gtk::Window();
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  VirtualList::Delegate delegate;
  delegate.build = [](std::size_t index) { return std::make_unique<Gtk::Label>(std::to_string(index)); };
  auto* managed = Gtk::make_managed<VirtualList>(delegate);
  scroller->add(*managed);
  window->add(*scroller);
  window->set_default_size(300, 300);
  window->show_all();
  managed->setRowCount(500);
  ASSERT_TRUE(test::pumpUntil([&] { return managed->realisedRowCount() > 0; }));
  delete window;
  test::pumpPending();
}

TEST_F(VirtualListTest, AListFilledOnAHiddenPageMakesItsRowsWhenThePageShows) {
  // As a notebook's other page: allocated, but not mapped until chosen.
  Gtk::Window window;
  Gtk::Notebook pages;
  Gtk::Label first("first");
  Gtk::ScrolledWindow scroller;
  VirtualList::Delegate delegate;
  delegate.build = [](std::size_t index) { return std::make_unique<Gtk::Label>(std::to_string(index)); };
  VirtualList hidden(delegate);
  scroller.add(hidden);
  pages.append_page(first, "first");
  pages.append_page(scroller, "list");
  window.add(pages);
  window.set_default_size(300, 300);
  window.show_all();
  hidden.setRowCount(5);
  ASSERT_TRUE(test::pumpUntil([&] { return hidden.get_allocated_width() > 1; }));
  test::pumpPending();
  EXPECT_FALSE(hidden.get_mapped());
  EXPECT_EQ(hidden.realisedRowCount(), 0u);

  pages.set_current_page(1);
  ASSERT_TRUE(test::pumpUntil([&] { return hidden.realisedRowCount() == 5; }));
  window.hide();
  test::pumpPending();
}

}  // namespace
}  // namespace quorlen::ui
