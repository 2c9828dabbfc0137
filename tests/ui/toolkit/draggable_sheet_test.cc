/*
 * Exercises a bottom sheet whose height is a fraction of its host, changed by dragging its handle
 * or by keys. The fixture fixes the host at 600 pixels, so each fraction has a known height: 0.6
 * is 360 and 0.3 is 180. A drag or key changes the fraction at once, but the allocation follows
 * only after a layout pass, so heights are awaited while fractions are read directly. Drags are
 * made of synthetic GDK events sent straight to the handle's window.
 */
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/overlays/dialogs.h"
#include "tests/support/test_support.h"
#include "tests/ui/toolkit/shell_test.h"
#include "tests/ui/toolkit/test_events.h"

namespace quorlen::ui {
namespace {

// A press on the handle, one motion `dy` pixels away (negative: up), a release.
void dragHandle(DraggableSheet& sheet, double dy) {
  Gtk::Widget& handle = sheet.handle();
  // The events below need the handle's GdkWindow, which is there only once the handle is realized.
  test::pumpUntil([&] { return handle.get_allocated_height() > 1 && handle.get_window(); });
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkWindow* target = handle.get_window()->gobj();
  // Window and root coordinates start at different points but shift by the same offset, so a drag
  // measured in either one sees the same distance.
  const double x = 10, y = 10, rootY = 500;
  auto send = [&](GdkEventType type, double offset) {
    GdkEvent* event = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
      // Freeing an event drops a reference to its window, so each event takes one of its own.
      event->motion.window = GDK_WINDOW(g_object_ref(target));
      event->motion.send_event = TRUE;
      event->motion.time = GDK_CURRENT_TIME;
      event->motion.x = x;
      event->motion.y = y + offset;
      event->motion.x_root = x;
      event->motion.y_root = rootY + offset;
      event->motion.state = GDK_BUTTON1_MASK;
    } else {
      event->button.window = GDK_WINDOW(g_object_ref(target));
      event->button.send_event = TRUE;
      event->button.time = GDK_CURRENT_TIME;
      event->button.x = x;
      event->button.y = y + offset;
      event->button.x_root = x;
      event->button.y_root = rootY + offset;
      event->button.button = 1;
    }
    // A new event carries no device, and GTK's input handling expects one.
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  };
  // Keeps the window alive across all three events, whatever their handlers do to the widget.
  g_object_ref(target);
  send(GDK_BUTTON_PRESS, 0);
  send(GDK_MOTION_NOTIFY, dy);
  // Released where the motion ended, so the release adds no further movement.
  send(GDK_BUTTON_RELEASE, dy);
  g_object_unref(target);
}

class DraggableSheetTest : public ShellTest {
 protected:
  DraggableSheetTest() {
    window.resize(800, 600);
    nav().push(page("home"));
    // Fractions turn into the expected pixels only once the shell has its full height.
    test::pumpUntil([&] { return shell->get_allocated_height() == 600; });
  }

  DraggableSheet& open(SheetExtent extent = {}) {
    DialogBuilder<std::string> builder = [this](DialogHandle<std::string> handle) {
      handle_ = handle;
      auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
      box->pack_start(*Gtk::make_managed<Gtk::Label>("Comentários"), Gtk::PACK_SHRINK);
      return box;
    };
    ModalOptions options;
    options.transparentBackground = true;
    // Kept in the fixture so that a test can read the result after this method has returned the
    // sheet.
    task_.emplace(showDraggableBottomSheet<std::string>(nav().top()->page(), std::move(builder), extent,
                                                        "Ajustar altura", options));
    auto* sheet = dynamic_cast<DraggableSheet*>(shell->topContent());
    // Throws because a fatal gtest assertion cannot be used in a function that returns a value.
    if (!sheet) throw std::runtime_error("no draggable sheet on top");
    return *sheet;
  }

  // Waits until the sheet is laid out at `fraction` of the 600-pixel host.
  static bool laidOutAt(DraggableSheet& sheet, double fraction) {
    // Rounds because a product such as 0.7 * 600 may fall just short of a whole number in floating
    // point.
    const int expected = int(std::lround(fraction * 600));
    return test::pumpUntil([&] { return sheet.get_allocated_height() == expected; });
  }

  std::optional<DialogHandle<std::string>> handle_;
  std::optional<async::Task<std::optional<std::string>>> task_;
};

TEST_F(DraggableSheetTest, OpensAtItsInitialShareOfTheHostAndDragsWithinItsBounds) {
  // The extent gives the initial, smallest and largest fraction, in that order.
  DraggableSheet& sheet = open({0.6, 0.3, 0.9});
  EXPECT_TRUE(laidOutAt(sheet, 0.6)) << sheet.get_allocated_height();
  EXPECT_TRUE(sheet.get_parent()->get_style_context()->has_class("transparent"));

  // Moving up is negative and makes the sheet taller. On 600 pixels, 120 up is 0.2, so 0.6 becomes
  // 0.8; 600 up would give 1.8 and stops at 0.9. Then 180 down gives 0.6, 900 down stops at 0.3,
  // and 60 up gives 0.4.
  struct Drag {
    const char* name;
    double dy;
    double expected;
  };
  // Each drag starts where the previous one left the sheet.
  const Drag drags[] = {
      {"up 120 px", -120, 0.8},  {"far up stops at the top bound", -600, 0.9},
      {"down 180 px", 180, 0.6}, {"far down stops at the bottom bound", 900, 0.3},
      {"up 60 px", -60, 0.4},
  };
  for (const auto& drag : drags) {
    SCOPED_TRACE(drag.name);
    dragHandle(sheet, drag.dy);
    EXPECT_NEAR(sheet.fraction(), drag.expected, 1e-9);
    EXPECT_TRUE(laidOutAt(sheet, drag.expected)) << sheet.get_allocated_height();
  }
}

TEST_F(DraggableSheetTest, KeysOnTheHandleResizeItAndItFollowsTheWindow) {
  DraggableSheet& sheet = open();
  ASSERT_TRUE(laidOutAt(sheet, 0.6));
  EXPECT_EQ(sheet.handle().get_accessible()->get_name(), "Ajustar altura");

  // Key presses go to the window, which passes them to the focused widget.
  sheet.handle().grab_focus();
  pressKey(window, GDK_KEY_Up);
  // One key press moves the sheet by a tenth of the host: up to 0.7, then two down to 0.5.
  EXPECT_NEAR(sheet.fraction(), 0.7, 1e-9);
  pressKey(window, GDK_KEY_Down);
  pressKey(window, GDK_KEY_Down);
  EXPECT_NEAR(sheet.fraction(), 0.5, 1e-9);
  ASSERT_TRUE(laidOutAt(sheet, 0.5));

  window.resize(800, 400);
  // The fraction is kept and the pixels follow the host: half of 400 is 200.
  EXPECT_TRUE(test::pumpUntil([&] { return sheet.get_allocated_height() == 200; })) << sheet.get_allocated_height();

  // Escape still dismisses it like any bottom sheet.
  pressKey(window, GDK_KEY_Escape);
  ASSERT_TRUE(task_->done());
  EXPECT_EQ(task_->result(), std::nullopt);
  EXPECT_EQ(shell->modalCount(), 0u);
  test::pumpPending();
}

TEST_F(DraggableSheetTest, ContentTallerThanTheShareKeepsItsOwnHeightAndNothingShowsWithoutContent) {
  DialogBuilder<std::string> tall = [](DialogHandle<std::string>) {
    auto box = std::make_unique<Gtk::Box>();
    box->set_size_request(-1, 400);
    return box;
  };
  // A share of 0.3 is 180 pixels here, well under the 400 the content asks for.
  auto shown =
      showDraggableBottomSheet<std::string>(nav().top()->page(), std::move(tall), SheetExtent{0.3, 0.3, 0.9}, "h");
  auto* sheet = dynamic_cast<DraggableSheet*>(shell->topContent());
  ASSERT_NE(sheet, nullptr);
  // Never squeezed below what the content needs (400 plus the handle).
  EXPECT_TRUE(test::pumpUntil([&] { return sheet->get_allocated_height() >= 400 + 24; }))
      << sheet->get_allocated_height();
  // Clears the first sheet so that the modal count below speaks for the second call alone.
  shell->dismissTop();

  // A builder may return null; then no modal is presented and the task completes at once without a
  // value.
  DialogBuilder<std::string> nothing = [](DialogHandle<std::string>) { return std::unique_ptr<Gtk::Widget>(); };
  auto empty = showDraggableBottomSheet<std::string>(nav().top()->page(), std::move(nothing), SheetExtent{}, "h");
  EXPECT_TRUE(empty.done());
  EXPECT_EQ(empty.result(), std::nullopt);
  EXPECT_EQ(shell->modalCount(), 0u);
  test::pumpPending();
}

}  // namespace
}  // namespace quorlen::ui
