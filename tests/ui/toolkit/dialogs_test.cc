/*
 * Drives dialogs and bottom sheets through their whole life on a shell: a builder makes the
 * content, the host presents it, and a task ends with either the chosen value or nothing. Closing
 * through the handle yields a value, while Escape, a scrim click or the loss of the host yields an
 * empty result. Most tests share one builder whose button closes the dialog, and they compare the
 * task's state with the host's modal count. Events go through the real window, so pending work is
 * pumped before keys or clicks are sent.
 */
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>

#include <optional>
#include <string>

#include "platform/ui/overlays/dialogs.h"
#include "tests/support/test_support.h"
#include "tests/ui/toolkit/shell_test.h"
#include "tests/ui/toolkit/test_events.h"

namespace quorlen::ui {
namespace {

using namespace std::chrono_literals;

// A dialog body with an "ok" button that closes it with `value`.
struct Choice {
  // Both pointers are borrowed from the dialog's widget tree and are valid only while that content
  // exists.
  Gtk::Button* ok = nullptr;
  Gtk::Widget* content = nullptr;
};

// The builder keeps a reference to `out` and fills it when it runs, so `out` must outlive the
// builder; `value` is copied.
DialogBuilder<std::string> choiceDialog(Choice& out, std::string value) {
  return [&out, value](DialogHandle<std::string> handle) {
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    box->pack_start(*Gtk::make_managed<Gtk::Label>("Pick one"));
    auto* ok = Gtk::make_managed<Gtk::Button>("ok");
    // The button is used again after the close, so closing must not destroy the content before
    // this handler has returned.
    ok->signal_clicked().connect([handle, value, ok] {
      handle.close(value);
      // The handler still runs inside the closed dialog.
      ok->set_label("done");
    });
    box->pack_start(*ok);
    out.ok = ok;
    out.content = box.get();
    return box;
  };
}

class DialogsTest : public ShellTest {
 protected:
  // Dialogs need a widget inside the shell to find their host, and this page provides it.
  DialogsTest() { nav().push(page("home")); }
  Gtk::Widget& context() { return nav().top()->page(); }
};

TEST_F(DialogsTest, ContentClosesWithAResult) {
  Choice choice;
  auto task = showDialog<std::string>(context(), choiceDialog(choice, "yes"));
  ASSERT_NE(choice.ok, nullptr);
  EXPECT_EQ(shell->modalCount(), 1u);
  EXPECT_EQ(shell->topContent(), choice.content);
  EXPECT_TRUE(choice.content->get_is_drawable());
  EXPECT_FALSE(task.done());

  choice.ok->clicked();
  ASSERT_TRUE(task.done());
  EXPECT_EQ(task.result(), std::optional<std::string>("yes"));
  EXPECT_EQ(shell->modalCount(), 0u);
  test::pumpPending();
}

// A builder that shows its content decides what in it stays hidden until
// needed (an error line); content left hidden is shown whole.
TEST_F(DialogsTest, ContentKeepsThePartsItsBuilderHid) {
  for (bool shownByBuilder : {true, false}) {
    SCOPED_TRACE(shownByBuilder ? "shown by its builder" : "left hidden");
    Choice choice;
    Gtk::Label* error = nullptr;
    // Wraps the shared builder so that an extra label can be added to its content before it is
    // handed over.
    DialogBuilder<std::string> pick = choiceDialog(choice, "yes");
    auto task = showDialog<std::string>(context(), [&](DialogHandle<std::string> handle) {
      std::unique_ptr<Gtk::Widget> content = pick(std::move(handle));
      error = Gtk::make_managed<Gtk::Label>("Valor inválido");
      static_cast<Gtk::Box&>(*content).pack_start(*error);
      if (shownByBuilder) {
        // The order matters: show_all after the hide would bring the error line back.
        content->show_all();
        error->hide();
      }
      return content;
    });
    test::pumpPending();
    EXPECT_TRUE(choice.ok->get_is_drawable());
    EXPECT_EQ(error->get_is_drawable(), !shownByBuilder);
    choice.ok->clicked();
    ASSERT_TRUE(task.done());
  }
}

TEST_F(DialogsTest, BottomSheetsReturnTheirResultToo) {
  Choice choice;
  auto task = showBottomSheet<std::string>(context(), choiceDialog(choice, "share"));
  // The host wraps the content, and the style class and the alignment are on that wrapper.
  auto* sheet = choice.content->get_parent();
  EXPECT_TRUE(sheet->get_style_context()->has_class("bottom-sheet"));
  EXPECT_EQ(sheet->get_valign(), Gtk::ALIGN_END);
  choice.ok->clicked();
  EXPECT_EQ(task.result(), std::optional<std::string>("share"));
}

TEST_F(DialogsTest, EscapeAndScrimClicksDismissOnlyWhenAllowed) {
  struct Case {
    const char* name;
    bool sheet;
    bool dismissible;
    bool escape;  // else a scrim click
  };
  // Crosses dialog or sheet, dismissible or not, and key or click, since the rule must be the same
  // for all eight.
  const Case cases[] = {
      {"dialog, escape", false, true, true},         {"dialog, scrim", false, true, false},
      {"dialog, escape, modal", false, false, true}, {"dialog, scrim, modal", false, false, false},
      {"sheet, escape", true, true, true},           {"sheet, scrim", true, true, false},
      {"sheet, escape, modal", true, false, true},   {"sheet, scrim, modal", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Choice choice;
    auto task = c.sheet ? showBottomSheet<std::string>(context(), choiceDialog(choice, "v"), c.dismissible)
                        : showDialog<std::string>(context(), choiceDialog(choice, "v"), c.dismissible);
    test::pumpPending();
    if (c.escape) {
      pressKey(window, GDK_KEY_Escape);
    } else {
      // A point near the scrim's corner, away from the content.
      clickAt(*shell->topScrim(), 2, 2);
    }
    ASSERT_EQ(task.done(), c.dismissible);
    if (c.dismissible) {
      // A dismissal completes the task without a value, which tells it apart from a choice.
      EXPECT_EQ(task.result(), std::nullopt);
    } else {
      EXPECT_EQ(shell->modalCount(), 1u);
      // The refused dismissal left the modal open, so it is closed by its button and the next case
      // starts with none.
      choice.ok->clicked();
      EXPECT_EQ(task.result(), std::optional<std::string>("v"));
    }
    EXPECT_EQ(shell->modalCount(), 0u);
  }
}

TEST_F(DialogsTest, ClicksInsideTheContentDoNotDismiss) {
  Choice choice;
  auto task = showDialog<std::string>(context(), choiceDialog(choice, "v"));
  test::pumpPending();
  // Aims at the wrapper around the content, so the padding counts as inside too.
  clickAt(*choice.content->get_parent(), 5, 5);
  EXPECT_FALSE(task.done());
  EXPECT_EQ(shell->modalCount(), 1u);
}

TEST_F(DialogsTest, EscapeClosesOnlyTheTopModalAndFocusStaysInside) {
  Choice lower, upper;
  auto first = showDialog<std::string>(context(), choiceDialog(lower, "lower"));
  // Opened from a widget inside the first dialog, which must lead to the same host as the page
  // does.
  auto second = showBottomSheet<std::string>(*lower.content, choiceDialog(upper, "upper"));
  test::pumpPending();
  EXPECT_EQ(window.get_focus(), upper.ok);
  // Tab wraps around inside the top modal.
  for (int i = 0; i < 3; ++i) {
    window.child_focus(Gtk::DIR_TAB_FORWARD);
    // The button is the one focusable widget up here, so each Tab has to come back to it; landing
    // on the lower dialog's button would mean focus had escaped.
    EXPECT_EQ(window.get_focus(), upper.ok);
  }

  pressKey(window, GDK_KEY_Escape);
  EXPECT_TRUE(second.done());
  EXPECT_FALSE(first.done());
  // Closing the upper modal hands focus back to the dialog below it.
  EXPECT_EQ(window.get_focus(), lower.ok);
  pressKey(window, GDK_KEY_Escape);
  EXPECT_TRUE(first.done());
  // With no modal left, Escape is the page's again.
  pressKey(window, GDK_KEY_Escape);
  // The home page is the last one, so this Escape leaves it in place.
  EXPECT_EQ(nav().depth(), 1u);
}

TEST_F(DialogsTest, DroppingTheAwaitingTaskLeavesTheDialogUsable) {
  Choice choice;
  { auto task = showDialog<std::string>(context(), choiceDialog(choice, "late")); }
  // The task died at the end of its block, yet the dialog stays open and its button still closes
  // it.
  EXPECT_EQ(shell->modalCount(), 1u);
  choice.ok->clicked();
  EXPECT_EQ(shell->modalCount(), 0u);
  test::pumpPending();
}

TEST_F(DialogsTest, DestroyingTheHostCompletesPendingDialogsLater) {
  Choice choice;
  auto task = showDialog<std::string>(context(), choiceDialog(choice, "x"));
  shell.reset();
  // The task does not complete inside the host's destruction but from the main loop afterwards, so
  // awaiting code never resumes while the shell is being torn down.
  EXPECT_FALSE(task.done());
  EXPECT_TRUE(test::pumpUntil([&] { return task.done(); }));
  EXPECT_EQ(task.result(), std::nullopt);
}

TEST(DialogsWithoutHost, CompleteAtOnceWithoutResult) {
  Gtk::Label loose("alone");
  bool built = false;
  auto task = showDialog<int>(loose, [&](DialogHandle<int>) {
    built = true;
    return std::make_unique<Gtk::Label>("never shown");
  });
  ASSERT_TRUE(task.done());
  EXPECT_EQ(task.result(), std::nullopt);
  // With no host above the label, the task completes empty before the builder is ever called.
  EXPECT_FALSE(built);
}

}  // namespace
}  // namespace quorlen::ui
