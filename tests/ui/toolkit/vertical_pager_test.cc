/*
 * Drives a vertical pager inside a GTK window, with pages built from a list of keys, and checks
 * which pages exist, what the current one shows and which changes were signalled. The pager asks
 * the fixture's delegate for pages, and the delegate reads the key list by index at that moment,
 * so keys have to be in place before setPageCount is called. Pages are turned by method calls as
 * well as by synthetic key, wheel, touchpad and drag input. A fake clock lets a test end a wheel
 * transition without waiting.
 */
#include "platform/ui/widgets/vertical_pager.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "platform/async/fake_clock.h"
#include "tests/support/test_support.h"
#include "tests/ui/toolkit/test_events.h"

namespace quorlen::ui {
namespace {

using namespace std::chrono_literals;

// Pages are labels that count how often they were built and updated.
class VerticalPagerTest : public ::testing::Test {
 protected:
  VerticalPagerTest() {
    window.set_default_size(400, 600);
    // The key list is still empty here, so a delegate call for any index would throw from
    // keys.at(); pages come later through setPages.
    pager = std::make_unique<VerticalPager>(delegate(), 0, clock);
    pager->signalPageChanged().connect([this](int index) {
      changes.push_back(index);
      // The pages that exist when the change is told: the old window's
      // survivors only, never the newcomers.
      existingAtChange.push_back(pager->builtPageCount());
    });
    window.add(*pager);
    window.show_all();
    test::pumpPending();
  }

  VerticalPager::Delegate delegate() {
    VerticalPager::Delegate d;
    d.key = [this](int i) { return keys.at(size_t(i)); };
    d.build = [this](int i) {
      ++builds[keys.at(size_t(i))];
      return std::make_unique<Gtk::Label>(keys.at(size_t(i)));
    };
    // The cast relies on build making labels. The star shows that update ran after the current
    // page moved: at page 5 the label reads "v5 *", while its neighbours stay plain.
    d.update = [this](int i, Gtk::Widget& page) {
      auto& label = static_cast<Gtk::Label&>(page);
      label.set_text(keys.at(size_t(i)) + (i == pager->currentPage() ? " *" : ""));
    };
    return d;
  }

  void setPages(int count) {
    keys.clear();
    for (int i = 0; i < count; ++i) keys.push_back("v" + std::to_string(i));
    pager->setPageCount(count);
  }

  std::string shown() const {
    auto* label = dynamic_cast<Gtk::Label*>(pager->pageAt(pager->currentPage()));
    return label ? label->get_text() : "";
  }

  std::set<int> builtIndexes() const {
    std::set<int> out;
    for (int i = 0; i < pager->pageCount(); ++i) {
      if (pager->pageAt(i)) out.insert(i);
    }
    return out;
  }

  void scroll(GdkScrollDirection direction, double dy = 0, bool stop = false) {
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    // gdk_event_free drops the event's reference to its window, so the event needs one of its own.
    event->scroll.window = GDK_WINDOW(g_object_ref(pager->get_window()->gobj()));
    event->scroll.send_event = TRUE;
    event->scroll.direction = direction;
    event->scroll.delta_y = dy;
    event->scroll.is_stop = stop;
    event->scroll.x = 10;
    event->scroll.y = 10;
    GdkDisplay* display = gdk_display_get_default();
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }

  // A negative dy drags upwards and pages forward. If the wait for a height fails, ASSERT_TRUE
  // leaves this helper only and the calling test goes on.
  void drag(double dy) {
    ASSERT_TRUE(test::pumpUntil([&] { return pager->get_allocated_height() > 100; }));
    dragAcross(*pager, 100, 300, 0, dy);
  }

  async::FakeClock clock;
  Gtk::Window window;
  std::unique_ptr<VerticalPager> pager;
  std::vector<std::string> keys;
  std::map<std::string, int> builds;
  std::vector<int> changes;
  // Filled alongside changes, one entry per signal; clearing changes alone ends that pairing by
  // index.
  std::vector<int> existingAtChange;
};

TEST_F(VerticalPagerTest, OnlyTheCurrentPageAndItsNeighboursExistAndGrowingKeepsThem) {
  setPages(10);
  EXPECT_EQ(builtIndexes(), (std::set<int>{0, 1}));
  EXPECT_EQ(shown(), "v0 *");
  // Stepping from 1 to 2 starts with pages 0, 1 and 2 built; 0 goes, so two remain when the signal
  // fires, and 3 is built afterwards.
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(pager->nextPage());
  EXPECT_EQ(builtIndexes(), (std::set<int>{4, 5, 6}));
  EXPECT_EQ(shown(), "v5 *");
  EXPECT_EQ(changes, (std::vector<int>{1, 2, 3, 4, 5}));
  // Leaving pages go before the change is told; newcomers come after it.
  EXPECT_EQ(existingAtChange, (std::vector<int>{2, 2, 2, 2, 2}));

  // Appending pages rebuilds nothing that already exists.
  keys.push_back("v10");
  keys.push_back("v11");
  pager->setPageCount(12);
  for (const auto& [key, count] : builds) EXPECT_EQ(count, 1) << key;

  // A page whose key changed at the same index is built anew.
  keys[6] = "w6";
  // The count is unchanged, so only the comparison of keys can reveal that page 6, a neighbour of
  // current page 5, needs replacing.
  pager->setPageCount(12);
  EXPECT_EQ(builds["w6"], 1);
  EXPECT_EQ(static_cast<Gtk::Label*>(pager->pageAt(6))->get_text(), "w6");

  // The last page cannot be passed; the first cannot be left upwards.
  ASSERT_TRUE(pager->jumpToPage(11));
  EXPECT_FALSE(pager->nextPage());
  EXPECT_EQ(builtIndexes(), (std::set<int>{10, 11}));
  ASSERT_TRUE(pager->jumpToPage(0));
  EXPECT_FALSE(pager->previousPage());
}

TEST_F(VerticalPagerTest, ShrinkingClampsTheCurrentPageAndTellsIt) {
  setPages(10);
  ASSERT_TRUE(pager->jumpToPage(7));
  // Drops the 7 recorded by the jump, so that the clamp to 0 is the one change left to compare.
  changes.clear();
  setPages(1);
  EXPECT_EQ(pager->currentPage(), 0);
  EXPECT_EQ(changes, (std::vector<int>{0}));
  EXPECT_EQ(builtIndexes(), (std::set<int>{0}));
  setPages(0);
  EXPECT_EQ(pager->builtPageCount(), 0);
  EXPECT_FALSE(pager->nextPage());
}

TEST_F(VerticalPagerTest, KeysWheelTouchpadAndDragEachMoveOnePage) {
  setPages(20);
  pager->grab_focus();
  struct Step {
    const char* what;
    std::function<void()> input;
    int expected;
  };
  // Order matters: each expected page builds on where the step before it ended.
  const std::vector<Step> steps = {
      {"Down", [&] { pressKey(window, GDK_KEY_Down); }, 1},
      {"Page Down", [&] { pressKey(window, GDK_KEY_Page_Down); }, 2},
      {"Up", [&] { pressKey(window, GDK_KEY_Up); }, 1},
      {"Page Up", [&] { pressKey(window, GDK_KEY_Page_Up); }, 0},
      // A spin of the wheel: its notches inside one transition page once.
      {"wheel spin",
       [&] {
         scroll(GDK_SCROLL_DOWN);
         scroll(GDK_SCROLL_DOWN);
         scroll(GDK_SCROLL_DOWN);
         // The clock stood still during the three notches, so they share one transition; moving it
         // on lets the next wheel step page again.
         clock.advance(VerticalPager::kTransition);
       },
       1},
      {"wheel up",
       [&] {
         scroll(GDK_SCROLL_UP);
         clock.advance(VerticalPager::kTransition);
       },
       0},
      // A touchpad gesture pages once, however far it goes, until it stops.
      {"touchpad",
       [&] {
         // Twelve moves of 0.4 add up to 4.8, yet the page goes just from 0 to 1; the stop event
         // then ends the gesture.
         for (int i = 0; i < 12; ++i) scroll(GDK_SCROLL_SMOOTH, 0.4);
         scroll(GDK_SCROLL_SMOOTH, 0, true);
       },
       1},
      {"small touchpad move",
       [&] {
         scroll(GDK_SCROLL_SMOOTH, 0.3);
         scroll(GDK_SCROLL_SMOOTH, 0, true);
       },
       1},
      {"drag up", [&] { drag(-250); }, 2},
      {"short drag", [&] { drag(-40); }, 2},
      {"drag down", [&] { drag(250); }, 1},
  };
  for (const Step& step : steps) {
    step.input();
    EXPECT_EQ(pager->currentPage(), step.expected) << step.what;
    EXPECT_EQ(shown(), "v" + std::to_string(step.expected) + " *") << step.what;
  }
}

TEST_F(VerticalPagerTest, ClearedPagerBuildsNothingUntilItsCountIsSetAgain) {
  setPages(5);
  pager->clear();
  EXPECT_EQ(pager->builtPageCount(), 0);
  EXPECT_FALSE(pager->nextPage());
  // The same count as before clear() must still build pages, starting from page 0 with its one
  // neighbour.
  pager->setPageCount(5);
  EXPECT_EQ(builtIndexes(), (std::set<int>{0, 1}));
}

}  // namespace
}  // namespace quorlen::ui
