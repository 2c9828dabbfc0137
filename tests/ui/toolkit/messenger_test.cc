/*
 * Exercises the messenger that shows short notices one at a time over the shell. Notices go in
 * through SnackBar::show with a widget of the current page, which finds the messenger above it,
 * and the tests then read the messenger's text, colour and queue. Expiry is driven by advancing
 * the clock that ShellTest gives the shell, so no time really passes. The last test builds a bare
 * Messenger in its own window and waits for real.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/messenger/messenger.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/theme/colors.h"
#include "tests/support/test_support.h"
#include "tests/ui/toolkit/shell_test.h"

namespace quorlen::ui {
namespace {

using namespace std::chrono_literals;

class MessengerTest : public ShellTest {
 protected:
  // context() dereferences the top route, so a page has to be on the stack before a test body
  // runs.
  MessengerTest() { nav().push(page("home")); }
  Gtk::Widget& context() { return nav().top()->page(); }
  Messenger& messenger() { return shell->messenger(); }
};

TEST_F(MessengerTest, ShowsOneAtATimeAndHidesEachAfterItsDuration) {
  ASSERT_TRUE(SnackBar::show(context(), "first"));
  SnackBar::show(context(), "second", colors::redAccent, 1s);
  SnackBar::show(context(), "third");
  EXPECT_EQ(messenger().currentText(), "first");
  EXPECT_EQ(messenger().queueLength(), 2u);
  EXPECT_TRUE(messenger().get_reveal_child());

  // A bar without a duration of its own stays for four seconds: at 3999 ms the first is still up,
  // and one more millisecond brings in the second.
  clock.advance(3999ms);
  EXPECT_EQ(messenger().currentText(), "first");
  clock.advance(1ms);
  EXPECT_EQ(messenger().currentText(), "second");
  EXPECT_EQ(messenger().currentBackground(), colors::redAccent);

  messenger().hideCurrentSnackBar();
  EXPECT_EQ(messenger().currentText(), "third");
  EXPECT_EQ(messenger().currentBackground(), std::nullopt);
  clock.advance(4s);
  EXPECT_FALSE(messenger().isShowing());
  EXPECT_FALSE(messenger().get_reveal_child());
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(MessengerTest, ClearDropsTheQueue) {
  for (const char* text : {"a", "b", "c"}) SnackBar::show(context(), text);
  messenger().clearSnackBars();
  EXPECT_FALSE(messenger().isShowing());
  EXPECT_EQ(messenger().queueLength(), 0u);
  clock.advance(20s);
  EXPECT_FALSE(messenger().isShowing());
}

TEST_F(MessengerTest, TextIsShownLiterally) {
  struct Case {
    std::string in, shown;
  };
  // Markup must come through as plain characters. Each invalid byte turns into its own U+FFFD, so
  // \xff\xfe gives EF BF BD twice.
  const Case cases[] = {
      {"<b>50% off</b> & <i>more</i>", "<b>50% off</b> & <i>more</i>"},
      {"Faça login para interagir! ❤️", "Faça login para interagir! ❤️"},
      {"bad \xff\xfe bytes", "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // Without this the text would queue behind the bar of the previous case.
    messenger().clearSnackBars();
    SnackBar::show(context(), c.in);
    EXPECT_EQ(messenger().currentText(), c.shown);
    EXPECT_FALSE(messenger().label().get_use_markup());
    EXPECT_EQ(std::string(const_cast<Gtk::Label&>(messenger().label()).get_layout()->get_text()), c.shown);
  }
}

TEST_F(MessengerTest, TheBarTakesItsBackgroundColour) {
  SnackBar::show(context(), "saved", colors::emerald);
  auto* bar = messenger().get_child();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(test::pumpUntil([&] { return computedBackground(*bar) == colors::emerald; }));
}

TEST_F(MessengerTest, CustomContentReplacesTheText) {
  SnackBar bar;
  bar.text = "Link copiado!";
  bar.content = [] { return std::make_unique<Gtk::Label>("custom panel"); };
  SnackBar::show(context(), std::move(bar));
  EXPECT_TRUE(messenger().isShowing());
  EXPECT_FALSE(messenger().label().get_visible());
}

TEST_F(MessengerTest, WithoutAMessengerNothingIsShown) {
  // The label has no parent, so the search for a messenger fails; the log has to give the reason
  // without repeating the text.
  Gtk::Label loose("not in the shell");
  test::LogCapture log;
  EXPECT_FALSE(SnackBar::show(loose, "secret text"));
  EXPECT_TRUE(log.contains("no messenger"));
  EXPECT_FALSE(log.contains("secret text"));
}

// The one real-time check of the auto-hide.
TEST(MessengerRealTime, HidesOnTheSystemClock) {
  Gtk::Window window;
  Messenger messenger;
  window.add(messenger);
  window.show_all();
  SnackBar bar;
  bar.text = "brief";
  bar.duration = 50ms;
  messenger.showSnackBar(std::move(bar));
  EXPECT_TRUE(messenger.isShowing());
  EXPECT_TRUE(test::pumpUntil([&] { return !messenger.isShowing(); }));
}

}  // namespace
}  // namespace quorlen::ui
