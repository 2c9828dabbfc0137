/*
 * Drives the help page inside the running app and checks what reaches the screen: translated
 * names, the sheet a topic opens, the error page and the about dialog. The fixture points
 * HelpTooltipWidget at a temporary directory, and openHelp then starts the app, pushes the page,
 * sets the language and stores the overlay host that later checks read. Clicks start asynchronous
 * work, so the tests pump the main loop until the host's modal count changes before they look at
 * the content. A named pipe replaces a help page where a read has to be caught halfway. The last
 * test runs without the app and checks the packaged assets.
 */
#include "app/account/help_support_screen.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atk/atk.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>

#include <gtest/gtest.h>

#include "app/core/controls/help_tooltip_widget.h"
#include "app/core/preferences/language_provider.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/overlay_host.h"
#include "platform/ui/state/state_scope.h"
#include "tests/ui/core/root_view_fixture.h"

namespace quorlen::app {
namespace {

// A named pipe in place of a help page: its read stays open until the test
// writes the page.
class HeldHelpPage {
 public:
  // The directory must exist already, since mkfifo creates just the last path component; the
  // fixture's constructor has made it by the time a test body runs.
  explicit HeldHelpPage(std::filesystem::path path) : path_(std::move(path)) {
    EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
  }
  // Covers a test that returned early: closing the write end gives a waiting reader end of file
  // instead of leaving it blocked.
  ~HeldHelpPage() { finish(""); }
  // True once the page is being read (a writer can only open with a reader).
  bool beingRead() {
    // O_NONBLOCK makes the open fail at once while nobody reads, where a plain open would block
    // the very loop that has to start the read. The descriptor is kept, so repeated polling does
    // not open the pipe again.
    if (fd_ < 0) fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    return fd_ >= 0;
  }
  // The close is what ends the page for the reader. It also resets fd_ to -1, so the destructor's
  // call after an explicit finish does nothing.
  void finish(const std::string& text) {
    if (fd_ < 0) return;
    EXPECT_EQ(::write(fd_, text.data(), text.size()), ssize_t(text.size()));
    ::close(std::exchange(fd_, -1));
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// Depth first, the widget itself before its children, so the first match in tree order wins. Null
// is accepted, which lets callers pass topContent() unchecked. Hidden widgets match too, unlike in
// collectHelpLabels.
template <typename T>
T* findHelpWidget(Gtk::Widget* widget) {
  if (!widget) return nullptr;
  if (auto* found = dynamic_cast<T*>(widget)) return found;
  if (auto* container = dynamic_cast<Gtk::Container*>(widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (auto* found = findHelpWidget<T>(child)) return found;
    }
  }
  return nullptr;
}

// A hidden container is skipped with everything below it, so a visible label inside it is not
// reported.
void collectHelpLabels(Gtk::Widget& widget, std::vector<std::string>& into) {
  if (!widget.get_visible()) return;
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) into.push_back(label->get_text());
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) collectHelpLabels(*child, into);
  }
}

// Compares whole texts: a label that merely contains the text does not count.
bool showsLabel(Gtk::Widget* widget, const std::string& text) {
  if (!widget) return false;
  std::vector<std::string> labels;
  collectHelpLabels(*widget, labels);
  for (const auto& label : labels) {
    if (label == text) return true;
  }
  return false;
}

// ATK gives null for a widget without a name, and a std::string must not be built from null.
std::string helpAccessibleName(Gtk::Widget& widget) {
  const char* name = atk_object_get_name(gtk_widget_get_accessible(widget.gobj()));
  return name ? name : "";
}

// A file that cannot be opened yields empty text rather than an error, so callers check for
// existence or content themselves.
std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The app over a help directory of the test's own, with only the English SSO
// page in it.
class HelpSupportScreenTest : public RootViewTest {
 protected:
  HelpSupportScreenTest() {
    std::filesystem::create_directories(assets.path() / "help");
    // The stream is a temporary, closed at the end of the statement, so the page is complete on
    // disk before it is read.
    std::ofstream(assets.path() / "help" / "faq_sso_en.md") << "# SSO\n\nEnglish page only.";
    std::filesystem::copy_file(test::sourceDir() / "assets" / "logo.png", assets.path() / "logo.png");
    // The directory is static state shared by the whole process; without restoring it, later tests
    // would read from this fixture's directory.
    previous = HelpTooltipWidget::assetsDirectory();
    HelpTooltipWidget::setAssetsDirectory(assets.path());
  }
  ~HelpSupportScreenTest() override {
    // The app stops first, while its directory is still set; assets is a member and is destroyed
    // after this body.
    stop();
    HelpTooltipWidget::setAssetsDirectory(previous);
  }

  ui::Navigator& navigator() { return app->shell()->navigator(); }

  // The language is set on a page that already exists, so the tests also show that its texts
  // follow a change.
  HelpSupportScreen& openHelp(const std::string& language = "pt") {
    test::await(preferences().setBool("onboarding_completed", true));
    start();
    EXPECT_TRUE(waitForPhase(TamsyApp::Phase::Themed)) << logs.joined();
    navigator().push(std::make_unique<HelpSupportScreen>());
    test::pumpPending();
    auto* page = dynamic_cast<HelpSupportScreen*>(&navigator().top()->page());
    // ASSERT macros return without a value, which a function returning a reference cannot do.
    if (!page) throw std::runtime_error("the help page is not on top");
    test::await(ui::StateScope::read<LanguageProvider>(*page).setLanguage(language));
    test::pumpPending();
    // Looked up while the page exists and kept, because one test still reads the modal count after
    // the page has gone.
    host = ui::OverlayHost::of(*page);
    if (!host) throw std::runtime_error("no overlay host above the help page");
    return *page;
  }

  std::string sheetText() {
    auto* view = findHelpWidget<Gtk::TextView>(host->topContent());
    return view ? std::string(view->get_buffer()->get_text()) : std::string();
  }

  test::TempDir assets;
  std::filesystem::path previous;
  ui::OverlayHost* host = nullptr;
};

TEST_F(HelpSupportScreenTest, MissingLanguageFallsBackToEnglishInAnEightyPercentSheet) {
  HelpSupportScreen& page = openHelp("es");
  EXPECT_TRUE(showsLabel(&page, "Ayuda & Soporte"));
  EXPECT_TRUE(showsLabel(&page, "Centro de Ayuda"));
  EXPECT_EQ(helpAccessibleName(page.ssoButton()), "Configuración de SSO (SAML/OIDC)");
  EXPECT_EQ(helpAccessibleName(page.lrsButton()), "Integración LRS / xAPI");
  EXPECT_EQ(helpAccessibleName(page.aboutButton()), "Sobre la App");
  EXPECT_EQ(helpAccessibleName(page.backButton()), "Volver");

  page.ssoButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return host->modalCount() == 1; })) << logs.joined();
  EXPECT_NE(sheetText().find("English page only."), std::string::npos) << sheetText();
  Gtk::Widget* sheet = host->topContent();
  EXPECT_TRUE(showsLabel(sheet, "Configuración de SSO (SAML/OIDC)"));
  int width = 0;
  int height = 0;
  sheet->get_size_request(width, height);
  // Compares the requested height, and the cast drops the fraction: a window 601 high gives 480.8,
  // so 480 is expected.
  EXPECT_EQ(height, static_cast<int>(window.get_allocated_height() * 0.8));

  // Its close button closes it.
  auto* close = findHelpWidget<Gtk::Button>(sheet);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(helpAccessibleName(*close), "Cerrar");
  close->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return host->modalCount() == 0; }));
}

TEST_F(HelpSupportScreenTest, TopicWithoutAnyPageShowsTheErrorPage) {
  HelpSupportScreen& page = openHelp("pt");
  // Clicks while the page is read or shown open no second sheet.
  page.lrsButton().clicked();
  page.lrsButton().clicked();
  page.aboutButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return host->modalCount() == 1; })) << logs.joined();
  // The wait ends at the first sheet; draining pending work gives a second one the chance to
  // appear before the count is checked again.
  test::pumpPending();
  EXPECT_EQ(host->modalCount(), 1u);
  EXPECT_TRUE(showsLabel(host->topContent(), "Integração LRS / xAPI"));
  auto* view = findHelpWidget<Gtk::TextView>(host->topContent());
  ASSERT_NE(view, nullptr);
  auto buffer = view->get_buffer();
  const std::string text = buffer->get_text();
  // rfind limited to position 0 tests for a prefix.
  EXPECT_EQ(text.rfind("Error", 0), 0u) << text;
  EXPECT_NE(text.find("Could not load help content for lrs."), std::string::npos) << text;
  // "Error" is the page's heading.
  EXPECT_TRUE(buffer->begin().has_tag(buffer->get_tag_table()->lookup("h1")));
}

TEST_F(HelpSupportScreenTest, PageClosedDuringTheReadShowsNoSheet) {
  // Being local to the body, the pipe is released before the fixture stops the app, even when an
  // ASSERT returns early.
  HeldHelpPage held(assets.path() / "help" / "faq_sso_pt.md");
  HelpSupportScreen& page = openHelp("pt");
  page.ssoButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return held.beingRead(); }));
  page.backButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return !dynamic_cast<HelpSupportScreen*>(&navigator().top()->page()); }));
  held.finish("# SSO\n\nTarde demais.");
  // The dropped read still reports back once; a later read shows it has.
  EXPECT_EQ(test::await(HelpTooltipWidget::loadPage("sso", "en")), "# SSO\n\nEnglish page only.");
  test::pumpPending();
  EXPECT_EQ(host->modalCount(), 0u);
}

TEST_F(HelpSupportScreenTest, AboutShowsTheLogoAndTheAboutText) {
  HelpSupportScreen& page = openHelp("pt");
  page.aboutButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return host->modalCount() == 1; })) << logs.joined();
  Gtk::Widget* dialog = host->topContent();
  EXPECT_TRUE(showsLabel(dialog, "Plataforma de treinamentos e vídeos curtos voltada para o mercado corporativo."));
  auto* logo = findHelpWidget<Gtk::Image>(dialog);
  ASSERT_NE(logo, nullptr);
  Glib::RefPtr<Gdk::Pixbuf> picture = logo->get_pixbuf();
  ASSERT_TRUE(picture) << logs.joined();
  // Measures the pixbuf the image holds, not the space the widget was given.
  EXPECT_EQ(picture->get_width(), 50);
  EXPECT_EQ(picture->get_height(), 50);

  auto* close = findHelpWidget<Gtk::Button>(dialog);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->get_label(), "Fechar");
  close->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return host->modalCount() == 0; }));
  EXPECT_EQ(&navigator().top()->page(), &page);
}

TEST(HelpPackagingTest, EveryHelpEntryHasItsPageInEveryLanguage) {
  // The bundle the build packages, and the sources it is copied from.
  const std::filesystem::path bundle = test::buildDir() / "bundle" / "data" / "assets";
  for (const auto& dir : {test::sourceDir() / "assets", bundle}) {
    SCOPED_TRACE(dir.string());
    for (const char* topic : {"sso", "lrs"}) {
      for (const char* language : {"pt", "en", "es", "fr"}) {
        const std::filesystem::path page = dir / "help" / (std::string("faq_") + topic + "_" + language + ".md");
        ASSERT_TRUE(std::filesystem::is_regular_file(page)) << page;
        // An empty page fails here as well, since rfind then returns npos.
        EXPECT_EQ(readWhole(page).rfind("# ", 0), 0u) << page;
      }
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(dir / "logo.png"));
    EXPECT_NO_THROW(Gdk::Pixbuf::create_from_file((dir / "logo.png").string()));
  }
  // Each language reads its own page, not the English fallback.
  const std::filesystem::path previous = HelpTooltipWidget::assetsDirectory();
  // From here to the restoring call there are no ASSERTs, so a mismatch cannot return early and
  // leave the bundle set for other tests.
  HelpTooltipWidget::setAssetsDirectory(bundle);
  for (const char* topic : {"sso", "lrs"}) {
    for (const char* language : {"pt", "es", "fr"}) {
      EXPECT_EQ(test::await(HelpTooltipWidget::loadPage(topic, language)),
                readWhole(bundle / "help" / (std::string("faq_") + topic + "_" + language + ".md")))
          << topic << " " << language;
    }
  }
  HelpTooltipWidget::setAssetsDirectory(previous);
}

}  // namespace
}  // namespace quorlen::app
