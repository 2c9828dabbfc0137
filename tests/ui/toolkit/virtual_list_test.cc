#include "platform/ui/widgets/virtual_list.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include "tests/support/test_support.h"

namespace quorlen::ui {
namespace {

// Rows are labels of a fixed height, every tenth one three times as tall,
// under a 300-pixel header, in a 400×600 window.
class VirtualListTest : public ::testing::Test {
 protected:
  static constexpr int kRow = 40;
  static constexpr int kHeader = 300;
  static constexpr int kView = 600;

  void make(bool reuse, std::size_t count) {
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
    list = std::make_unique<VirtualList>(delegate, kRow * 2, kRow);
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
    test::pumpPending();
  }

  Glib::RefPtr<Gtk::Adjustment> adjustment() { return scroller.get_vadjustment(); }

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

  Gtk::Window window;
  Gtk::ScrolledWindow scroller;
  Gtk::Box content{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label header{"header"};
  std::unique_ptr<VirtualList> list;
  int builds = 0;
  int binds = 0;
};

TEST_F(VirtualListTest, OnlyRowsNearTheViewExistWhileScrollingToTheEndAndBack) {
  for (bool reuse : {false, true}) {
    SCOPED_TRACE(reuse ? "rebinding rows" : "building rows");
    if (list) {
      window.remove();
      scroller.remove();
      content.remove(*list);
      content.remove(header);
      builds = binds = 0;
    }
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
        return first->translate_coordinates(*list, 0, 0, x, y) && y <= adjustment()->get_value() - kHeader + kRow * 3;
      })) << value;
      test::pumpPending();
      expectOnlyRowsNearTheView();
    }
    // At the end the last row exists, at the list's bottom.
    adjustment()->set_value(adjustment()->get_upper());
    ASSERT_TRUE(test::pumpUntil([&] { return list->rowAt(9999) != nullptr; }));
    test::pumpPending();
    int x = 0, y = 0;
    ASSERT_TRUE(list->rowAt(9999)->translate_coordinates(*list, 0, 0, x, y));
    EXPECT_EQ(y + list->rowAt(9999)->get_allocated_height(), list->get_allocated_height());
    EXPECT_EQ(list->rowOffset(9999), y);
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
  ASSERT_TRUE(test::pumpUntil([&] { return list->rowAt(11) != nullptr; }));
  EXPECT_EQ(text(11), "row 11");
  // Scrolling to a row puts its top at the top of the view.
  list->scrollToRow(11);
  test::pumpPending();
  EXPECT_EQ(adjustment()->get_value(),
            std::min<double>(kHeader + list->rowOffset(11), adjustment()->get_upper() - adjustment()->get_page_size()));
}

TEST_F(VirtualListTest, ALongListIsDestroyedWithItsWindowCleanly) {
  make(true, 500);
  EXPECT_GT(list->realisedRowCount(), 0u);
  window.remove();
  scroller.remove();
  content.remove(*list);
  list.reset();
  test::pumpPending();
}

}  // namespace
}  // namespace quorlen::ui
