/*
 * Checks the help icon from the page file on disk to the sheet it opens, and the renderer that
 * turns a page's Markdown into tagged text. The first fixture writes small pages to a temporary
 * directory and points the widget's static assets directory at it; the click fixture adds a
 * window, an overlay host and a locale on top. Page reads finish through the main loop, so tests
 * await them or pump until a sheet is counted. A named pipe in place of a page holds a read open,
 * which makes the moments during a read testable.
 */
#include "app/core/controls/help_tooltip_widget.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/textbuffer.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include "app/core/controls/help_markdown_renderer.h"
#include "app/core/l10n/localization_scope.h"
#include "platform/ui/overlays/overlay_host.h"
#include "platform/ui/theme/widget_css.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

// Supplies one topic in two languages, one in English only, and one whose bytes are not valid
// UTF-8. The assets directory is static and outlives each test, so the old value is saved before
// it is replaced and put back at the end.
class HelpTooltipWidgetTest : public ::testing::Test {
 protected:
  HelpTooltipWidgetTest() {
    std::filesystem::create_directories(dir.path() / "help");
    write("faq_sso_en.md", "# SSO\n\nEnglish page.");
    write("faq_sso_pt.md", "# SSO\n\nPágina em português.");
    write("faq_ojt_en.md", "# OJT\n\nEnglish only.");
    write("faq_broken_en.md", "# Broken \xff page");
    previous = HelpTooltipWidget::assetsDirectory();
    HelpTooltipWidget::setAssetsDirectory(dir.path());
  }
  ~HelpTooltipWidgetTest() override { HelpTooltipWidget::setAssetsDirectory(previous); }

  // The stream is a temporary, so the file is flushed and closed by the end of the statement and
  // can be read straight away.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir.path() / "help" / name) << text; }

  test::TempDir dir;
  std::filesystem::path previous;
};

TEST_F(HelpTooltipWidgetTest, PageForLanguageThenEnglishThenError) {
  struct Case {
    std::string topic, language, expected;
  };
  // Asking for ojt in pt finds no such file and falls back to the English one; rewards has
  // neither, so the error text names the topic. The stray byte ff comes back as ef bf bd, the
  // UTF-8 form of the replacement character.
  std::vector<Case> cases = {
      {"sso", "pt", "# SSO\n\nPágina em português."},
      {"sso", "en", "# SSO\n\nEnglish page."},
      {"ojt", "pt", "# OJT\n\nEnglish only."},
      {"rewards", "fr", "# Error\n\nCould not load help content for rewards."},
      {"broken", "en", "# Broken \xef\xbf\xbd page"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(test::await(HelpTooltipWidget::loadPage(c.topic, c.language)), c.expected) << c.topic;
  }
}

TEST_F(HelpTooltipWidgetTest, ShippedPagesExistForEveryTopicInEveryLanguage) {
  const std::filesystem::path assets = test::sourceDir() / "assets";
  // Replaces the temporary directory with the source tree's pages; the fixture's destructor still
  // restores the value from before the test.
  HelpTooltipWidget::setAssetsDirectory(assets);
  for (const char* topic :
       {"ai_tracks", "compliance", "content_factory", "nudges", "ojt", "rewards", "skill_gap", "sso"}) {
    for (const char* language : {"pt", "en", "es", "fr"}) {
      const std::string file = std::string("faq_") + topic + "_" + language + ".md";
      // Its own page, not the English one a missing file falls back to.
      EXPECT_TRUE(std::filesystem::is_regular_file(assets / "help" / file)) << file;
      // Searching backwards from position 0 can only match at the very start, so npos means the
      // page does not begin with the error heading.
      EXPECT_EQ(test::await(HelpTooltipWidget::loadPage(topic, language)).rfind("# Error", 0), std::string::npos)
          << file;
    }
  }
}

// A named pipe holds the page read open until the test writes it.
class SlowPage {
 public:
  // The path must be free, since mkfifo fails on an existing file; callers remove the written page
  // first.
  explicit SlowPage(std::filesystem::path path) : path_(std::move(path)) { EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0); }
  // Closes the pipe if a test stopped early, so the reader sees the end of the file instead of
  // waiting on.
  ~SlowPage() { finish(""); }
  // True once the page is being read (a writer can only open with a reader).
  bool beingRead() {
    // Without O_NONBLOCK the open would block the main loop until a reader came. With it the call
    // fails at once, and the next poll tries again; once open, the descriptor is kept.
    if (fd_ < 0) fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    return fd_ >= 0;
  }
  void finish(const std::string& text) {
    // Nothing to do if no reader ever came or the page was already finished, so the destructor may
    // follow an explicit call. Closing after the write is what ends the read.
    if (fd_ < 0) return;
    EXPECT_EQ(::write(fd_, text.data(), text.size()), ssize_t(text.size()));
    ::close(std::exchange(fd_, -1));
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// Searches depth first and returns the first text view, or null. A null widget is fine too, as
// both casts then give null.
Gtk::TextView* findTextView(Gtk::Widget* widget) {
  if (auto* view = dynamic_cast<Gtk::TextView*>(widget)) return view;
  if (auto* container = dynamic_cast<Gtk::Container*>(widget)) {
    for (auto* child : container->get_children()) {
      if (auto* view = findTextView(child)) return view;
    }
  }
  return nullptr;
}

// The icon in a window with an overlay host, so the sheet has somewhere to
// open, under Portuguese texts.
class HelpTooltipClickTest : public HelpTooltipWidgetTest {
 protected:
  HelpTooltipClickTest() {
    widget = std::make_unique<HelpTooltipWidget>("sso");
    content.pack_start(*widget, Gtk::PACK_SHRINK);
    host.setContent(content);
    window.set_default_size(400, 300);
    window.add(host);
    window.show_all();
    EXPECT_TRUE(test::pumpUntil([&] { return widget->get_mapped(); }));
  }
  // Runs queued work while the window, host and widget still exist, since members are destroyed
  // only after this body.
  ~HelpTooltipClickTest() override { test::pumpPending(); }

  std::string sheetText() {
    auto* view = findTextView(host.topContent());
    return view ? std::string(view->get_buffer()->get_text()) : std::string();
  }

  Gtk::Window window;
  ui::OverlayHost host;
  Gtk::Box content;
  LocalizationScope l10n{content, Locale("pt")};
  std::unique_ptr<HelpTooltipWidget> widget;
};

TEST_F(HelpTooltipClickTest, ThePageFollowsTheActiveLocale) {
  // Nothing stored anywhere: the texts' locale alone decides.
  struct Case {
    std::string locale, expected;
  };
  // There is no fr page, so that round shows the English one. The second pt round shows that the
  // choice is made anew on each click and does not stick to an earlier language.
  const Case cases[] = {
      {"pt", "Página em português."},
      {"en", "English page."},
      {"fr", "English page."},
      {"pt", "Página em português."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    l10n.setLocale(Locale(c.locale));
    widget->clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return host.modalCount() > 0; }));
    EXPECT_NE(sheetText().find(c.expected), std::string::npos) << sheetText();
    // Closed before the next round, whose wait for a modal would otherwise be met by this sheet.
    ASSERT_TRUE(host.dismissTop());
    test::pumpPending();
  }
}

TEST_F(HelpTooltipClickTest, SheetOpensOnceThePageHasBeenRead) {
  std::filesystem::remove(dir.path() / "help" / "faq_sso_pt.md");
  SlowPage page(dir.path() / "help" / "faq_sso_pt.md");
  widget->clicked();
  // Waits until the read is really held open, so that the second click lands during it and not
  // before it.
  ASSERT_TRUE(test::pumpUntil([&] { return page.beingRead(); }));
  widget->clicked();
  test::pumpPending();
  EXPECT_EQ(host.modalCount(), 0u);

  page.finish("# SSO\n\nLida devagar.");
  ASSERT_TRUE(test::pumpUntil([&] { return host.modalCount() > 0; }));
  // Both clicks wait for the one read: a second sheet would open with the first.
  test::pumpPending();
  EXPECT_EQ(host.modalCount(), 1u);
  EXPECT_NE(sheetText().find("Lida devagar."), std::string::npos) << sheetText();
}

TEST_F(HelpTooltipClickTest, DestroyedWhileReadingOpensNothing) {
  std::filesystem::remove(dir.path() / "help" / "faq_sso_pt.md");
  SlowPage page(dir.path() / "help" / "faq_sso_pt.md");
  widget->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return page.beingRead(); }));
  // The read is still blocked on the pipe here, so its result arrives after the widget is gone.
  widget.reset();
  page.finish("# SSO\n\nTarde demais.");
  // The dropped read still reports back once; a later read shows it has.
  EXPECT_EQ(test::await(HelpTooltipWidget::loadPage("ojt", "en")), "# OJT\n\nEnglish only.");
  test::pumpPending();
  EXPECT_EQ(host.modalCount(), 0u);
}

// Markdown marks are consumed, as ** around go is, while angle brackets and ampersands must come
// through as typed and not be taken for Pango markup.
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

// A paragraph at 16 and a heading at 22 are the sizes the program's CSS
// gives its own text at 16px and 22px, whatever the screen's resolution.
TEST(HelpMarkdownRendererTest, SizesAreThoseOfThePagesOwnText) {
  auto buffer = Gtk::TextBuffer::create();
  HelpMarkdownRenderer::render("# Title\n\nBody", buffer);
  for (const auto& [tagName, pixels] : {std::pair{"h1", 22}, std::pair{"p", 16}}) {
    SCOPED_TRACE(tagName);
    Gtk::Label label("Hg");
    ui::addWidgetCss(label, "label { font-size: " + std::to_string(pixels) + "px; }");
    PangoFontDescription* css = nullptr;
    GtkStyleContext* context = GTK_STYLE_CONTEXT(label.get_style_context()->gobj());
    gtk_style_context_get(context, gtk_style_context_get_state(context), "font", &css, nullptr);
    const double points = buffer->get_tag_table()->lookup(tagName)->property_size_points();
    // An absolute size would be in device units, and comparing it with points would mean nothing.
    EXPECT_FALSE(pango_font_description_get_size_is_absolute(css));
    // Pango counts 1024 units to a point: at 96 dots per inch, 16px is 12 points or 12288 units.
    // The margin of 1 unit only absorbs rounding.
    EXPECT_NEAR(points * PANGO_SCALE, pango_font_description_get_size(css), 1);
    // The style context hands out a copy that the caller must free.
    pango_font_description_free(css);
  }
}

// Neither ff nor fe can occur in valid UTF-8, which a text buffer requires. Finding text on both
// sides shows that the page was not cut at the first bad byte.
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
