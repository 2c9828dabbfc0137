#include "app/core/controls/help_tooltip_widget.h"

#include <fstream>

#include <gtest/gtest.h>
#include <gtkmm/textbuffer.h>

#include "app/core/controls/help_markdown_renderer.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

class HelpTooltipWidgetTest : public ::testing::Test {
 protected:
  HelpTooltipWidgetTest() {
    std::filesystem::create_directories(dir.path() / "help");
    write("faq_sso_en.md", "# SSO\n\nEnglish page.");
    write("faq_sso_pt.md", "# SSO\n\nPágina em português.");
    write("faq_ojt_en.md", "# OJT\n\nEnglish only.");
    previous = HelpTooltipWidget::assetsDirectory();
    HelpTooltipWidget::setAssetsDirectory(dir.path());
  }
  ~HelpTooltipWidgetTest() override { HelpTooltipWidget::setAssetsDirectory(previous); }

  void write(const std::string& name, const std::string& text) { std::ofstream(dir.path() / "help" / name) << text; }

  test::TempDir dir;
  std::filesystem::path previous;
};

TEST_F(HelpTooltipWidgetTest, PageForLanguageThenEnglishThenError) {
  struct Case {
    std::string topic, language, expected;
  };
  std::vector<Case> cases = {
      {"sso", "pt", "# SSO\n\nPágina em português."},
      {"sso", "en", "# SSO\n\nEnglish page."},
      {"ojt", "pt", "# OJT\n\nEnglish only."},
      {"rewards", "fr", "# Error\n\nCould not load help content for rewards."},
  };
  for (const auto& c : cases) EXPECT_EQ(HelpTooltipWidget::loadPage(c.topic, c.language), c.expected) << c.topic;
}

TEST_F(HelpTooltipWidgetTest, ShippedPagesExistForEveryTopic) {
  HelpTooltipWidget::setAssetsDirectory(test::sourceDir() / "assets");
  for (const char* topic :
       {"ai_tracks", "compliance", "content_factory", "nudges", "ojt", "rewards", "skill_gap", "sso"}) {
    EXPECT_EQ(HelpTooltipWidget::loadPage(topic, "en").rfind("# Error", 0), std::string::npos) << topic;
  }
}

TEST(HelpMarkdownRendererTest, MarkupInTheFileStaysText) {
  auto buffer = Gtk::TextBuffer::create();
  HelpMarkdownRenderer::render(
      "# Title <i>x</i>\n\nPress <b>Save</b> & **go** <span foreground='red'>now</span>\n\n> quoted", buffer);
  std::string text = buffer->get_text();
  EXPECT_NE(text.find("Title <i>x</i>"), std::string::npos) << text;
  EXPECT_NE(text.find("Press <b>Save</b> & go <span foreground='red'>now</span>"), std::string::npos) << text;
  EXPECT_NE(text.find("quoted"), std::string::npos) << text;

  auto title = buffer->begin();
  EXPECT_TRUE(title.has_tag(buffer->get_tag_table()->lookup("h1")));
  Gtk::TextIter quote, quoteEnd;
  ASSERT_TRUE(buffer->begin().forward_search("quoted", Gtk::TEXT_SEARCH_TEXT_ONLY, quote, quoteEnd));
  EXPECT_TRUE(quote.has_tag(buffer->get_tag_table()->lookup("quote")));
}

TEST(HelpMarkdownRendererTest, InvalidUtf8IsRepairedNotDropped) {
  auto buffer = Gtk::TextBuffer::create();
  HelpMarkdownRenderer::render("abc \xff\xfe def", buffer);
  std::string text = buffer->get_text();
  EXPECT_NE(text.find("abc"), std::string::npos);
  EXPECT_NE(text.find("def"), std::string::npos);
}

TEST(HelpTooltipWidgetButtonTest, TooltipIsTheSameInEveryLanguage) {
  HelpTooltipWidget widget("sso");
  EXPECT_EQ(widget.get_tooltip_text(), "Ajuda / Help");
}

}  // namespace
}  // namespace quorlen::app
