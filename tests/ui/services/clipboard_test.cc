/*
 * Exercises text reads and writes on the real GTK clipboard, then the same calls on the fake. Each
 * read is a task that test::await runs to its result, and a clipboard without text reads as
 * std::nullopt, not as an empty string.
 */
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "platform/services/fake_clipboard_service.h"
#include "platform/services/gtk_clipboard_service.h"
#include "tests/support/test_support.h"

namespace quorlen::services {
namespace {

void giveUpClipboard() { gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)); }

TEST(GtkClipboardService, RoundTripsTextThroughTheDisplay) {
  GtkClipboardService clipboard;
  clipboard.setText("Olá área de transferência ✓");
  EXPECT_EQ(test::await(clipboard.getText()), "Olá área de transferência ✓");
  clipboard.setText("ABCD-1234");
  EXPECT_EQ(test::await(clipboard.getText()), "ABCD-1234");
  // The literal is split because b is a hex digit: written together, the escape would run on past
  // ff.
  clipboard.setText(
      "a\xff"
      "b");  // invalid UTF-8 never reaches other programs
  EXPECT_EQ(test::await(clipboard.getText()),
            "a\uFFFD"
            "b");
}

TEST(GtkClipboardService, ClipboardWithoutOwnerGivesNullopt) {
  GtkClipboardService clipboard;
  clipboard.setText("something");
  giveUpClipboard();
  EXPECT_EQ(test::await(clipboard.getText()), std::nullopt);
}

TEST(GtkClipboardService, AbandonedReadIsHarmless) {
  GtkClipboardService clipboard;
  giveUpClipboard();
  {
    auto task = clipboard.getText();  // waits for the X server's answer
  }
  // The task is already destroyed here, so an answer arriving during these 100 ms finds no reader.
  test::pumpFor(std::chrono::milliseconds(100));
}

TEST(FakeClipboardService, HoldsTheLastText) {
  FakeClipboardService fake;
  EXPECT_EQ(test::await(fake.getText()), std::nullopt);
  fake.setText("voucher");
  EXPECT_EQ(test::await(fake.getText()), "voucher");
  fake.clear();
  EXPECT_EQ(fake.text(), std::nullopt);
}

}  // namespace
}  // namespace quorlen::services
