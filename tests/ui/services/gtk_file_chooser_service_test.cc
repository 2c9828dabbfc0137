/*
 * Drives the file chooser service through the real GTK dialog, found among the process's toplevel
 * windows and answered with synthetic responses. Each test starts a chooser task, pumps the main
 * loop until the dialog shows, then responds or drops the task and checks what follows.
 */
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "platform/services/gtk_file_chooser_service.h"
#include "tests/support/test_support.h"

namespace quorlen::services {
namespace {

// The dialog GTK shows for a FileChooserNative when no portal is in use.
GtkWidget* visibleFileDialog() {
  // The caller owns the list but not the windows in it, so g_list_free alone releases it.
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = toplevels; l; l = l->next) {
    auto* widget = GTK_WIDGET(l->data);
    if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && gtk_widget_get_visible(widget)) found = widget;
  }
  g_list_free(toplevels);
  return found;
}

GtkWidget* waitForDialog() {
  GtkWidget* dialog = nullptr;
  // The assignment inside the predicate keeps the last lookup, so the result stays null if no
  // dialog turned up; callers assert on that.
  test::pumpUntil([&] { return (dialog = visibleFileDialog()) != nullptr; });
  return dialog;
}

class GtkFileChooserServiceTest : public ::testing::Test {
 protected:
  Gtk::Window parent_;
  // The lambda hands out a pointer to parent_, which is declared first and therefore outlives
  // chooser_.
  GtkFileChooserService chooser_{[this] { return &parent_; }};
};

TEST_F(GtkFileChooserServiceTest, CancelResolvesToNulloptWithoutANestedLoop) {
  OpenFileOptions options;
  options.title = "Importar funcionários";
  options.filters.push_back(FileFilter{"CSV", {"*.csv"}, {"text/csv"}});
  auto task = chooser_.openFile(options);
  // A nested loop would only return from openFile after the dialog closed.
  EXPECT_FALSE(task.done());

  GtkWidget* dialog = waitForDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Importar funcionários");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), parent_.gobj());
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  EXPECT_FALSE(task.done());

  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  EXPECT_EQ(test::await(task), std::nullopt);
  EXPECT_EQ(visibleFileDialog(), nullptr);
}

TEST_F(GtkFileChooserServiceTest, SaveOffersTheSuggestedNameAndReturnsTheChosenPath) {
  test::TempDir dir;
  SaveFileOptions options;
  options.title = "Exportar relatório";
  options.suggestedName = "relatório.csv";
  options.initialDirectory = dir.path();
  auto task = chooser_.saveFile(options);

  GtkWidget* dialog = waitForDialog();
  ASSERT_NE(dialog, nullptr);
  // The dialog settles on its folder a few iterations after it appears; GTK
  // drops an Accept that comes sooner (no user is that fast).
  const auto expected = dir.path() / "relatório.csv";
  EXPECT_TRUE(test::pumpUntil([&] {
    // Returns a newly allocated string, or null while nothing is chosen, hence the null test
    // before the comparison and the g_free on each pass.
    char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    const bool ready = chosen && expected == chosen;
    g_free(chosen);
    return ready;
  }));

  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  EXPECT_EQ(test::await(task), expected);
}

TEST_F(GtkFileChooserServiceTest, DestroyingTheAwaitingTaskClosesTheDialog) {
  {
    // The task lives only in this block; leaving it destroys the task while the dialog is still
    // unanswered.
    auto task = chooser_.openFiles(OpenFileOptions());
    ASSERT_NE(waitForDialog(), nullptr);
  }
  EXPECT_TRUE(test::pumpUntil([] { return visibleFileDialog() == nullptr; }));
  // Keeps the loop running after the dialog is gone, so that callbacks still queued for it run
  // within this test.
  test::pumpFor(std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace quorlen::services
