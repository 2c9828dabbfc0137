#include "platform/ui/widgets/shortened_text.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "tests/support/test_support.h"

namespace quorlen::ui {
namespace {

constexpr char kLong[] = "Segurança no Trabalho em Altura <b>NR-35</b> & reciclagem anual obrigatória";

// A label in a window too narrow for its longest text, laid out as on screen.
class ShortenedTextTest : public ::testing::Test {
 protected:
  ShortenedTextTest() {
    window_.set_default_size(160, 40);
    window_.add(label_);
    ShortenedText::ellipsize(label_);
    window_.show_all();
    EXPECT_TRUE(test::pumpUntil([this] { return label_.get_mapped(); }));
  }

  // Sets the text and waits for the layout that cuts it, or not.
  bool show(const std::string& text, bool cut) {
    label_.set_text(text);
    return test::pumpUntil([&] { return label_.get_layout()->is_ellipsized() == cut; });
  }

  // What GTK asks the label when the pointer rests on it.
  bool answersHover() {
    GtkTooltip* tooltip = GTK_TOOLTIP(g_object_new(GTK_TYPE_TOOLTIP, nullptr));
    gboolean shown = FALSE;
    g_signal_emit_by_name(label_.gobj(), "query-tooltip", 2, 2, FALSE, tooltip, &shown);
    g_object_unref(tooltip);
    return shown;
  }

  Gtk::Window window_;
  Gtk::Label label_;
};

TEST_F(ShortenedTextTest, ACutLabelShowsItsWholeTextOnHoverAndAWholeOneShowsNothing) {
  struct Case {
    std::string text;
    bool cut;
  };
  for (const Case& c : {Case{kLong, true}, Case{"Curto", false}, Case{"", false}, Case{kLong, true}}) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(show(c.text, c.cut));
    const std::optional<Glib::ustring> tooltip = ShortenedText::tooltipFor(label_);
    EXPECT_EQ(tooltip.has_value(), c.cut);
    // Shown as it is, never read as markup.
    if (tooltip) {
      EXPECT_EQ(*tooltip, c.text);
    }
    EXPECT_EQ(answersHover(), c.cut);
    EXPECT_TRUE(label_.get_has_tooltip());
  }
}

TEST_F(ShortenedTextTest, ATooltipOfThePagesOwnWinsAndClearingItBringsTheWholeTextBack) {
  ASSERT_TRUE(show(kLong, true));
  label_.set_tooltip_text("Curso obrigatório");
  EXPECT_EQ(ShortenedText::tooltipFor(label_), std::nullopt);
  // The label's own handler stands aside; GTK's shows the page's text.
  EXPECT_TRUE(answersHover());

  label_.set_tooltip_text("");
  EXPECT_TRUE(label_.get_has_tooltip());
  EXPECT_EQ(ShortenedText::tooltipFor(label_), Glib::ustring(kLong));
  EXPECT_TRUE(answersHover());

  // Pages rebuilt in place ellipsize the same label again.
  ShortenedText::ellipsize(label_);
  ASSERT_TRUE(show("Curto", false));
  EXPECT_FALSE(answersHover());
}

}  // namespace
}  // namespace quorlen::ui
