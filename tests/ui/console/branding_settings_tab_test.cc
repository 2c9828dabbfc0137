/*
 * Drives the branding tab through its own widgets and checks what it selects, previews, draws and
 * sends. Most tests sign in and show the tab alone, while the save test opens the whole management
 * screen, because there the tab is replaced after a save. Replies are registered on a fake
 * backend, and file choices queued on a fake chooser, before the click that needs them. Requests
 * are then read back from the backend's record, and drawn results from an image of the widget,
 * once pending events have been pumped.
 */
#include "app/console/branding_settings_tab.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>

#include "app/console/color_wheel_picker.h"
#include "app/core/controls/app_network_image.h"
#include "app/core/locator/service_locator.h"
#include "app/core/models/app_config.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/theme/colors.h"
#include "tests/ui/console/console_fixture.h"
#include "tests/ui/toolkit/widget_image.h"

namespace quorlen::app {
namespace {

using BrandingJson = nlohmann::ordered_json;
using test::Reply;

class BrandingTabTest : public ConsoleTest {
 protected:
  // Signs in before the tab is built, because the tab takes its starting values, such as the tags,
  // from the signed-in company's config.
  BrandingSettingsTab& openTab() {
    signIn(kManager);
    BrandingSettingsTab& tab = show(std::make_unique<BrandingSettingsTab>());
    test::pumpPending();
    return tab;
  }
  // Gives null when the screen has no such view or the view is of another type, so callers assert
  // before use. The pointer is good only until the screen makes the tab anew.
  BrandingSettingsTab* consoleTab(ManagementScreen& screen) {
    auto found = screen.desktopViews().find("tabBranding");
    return found == screen.desktopViews().end() ? nullptr : dynamic_cast<BrandingSettingsTab*>(found->second);
  }
  // The path is matched as a prefix, so a query does not get in the way. It also means that GET
  // with the branding path would count the upload-intent requests too; the method keeps those
  // apart from the saves.
  std::vector<test::RecordedRequest> sent(const std::string& method, const std::string& path) const {
    std::vector<test::RecordedRequest> found;
    for (const auto& request : backend.requests()) {
      if (request.method == method && request.path.starts_with(path)) found.push_back(request);
    }
    return found;
  }
  test::TempDir files;
};

// The share of `widget`'s drawn pixels within a few steps of `color`.
double shareDrawnIn(Gtk::Widget& widget, ui::Color color) {
  auto image = test::widgetImage(widget);
  const int width = image->get_width();
  const int height = image->get_height();
  // An image without pixels counts as a share of 0, which also keeps the division below from
  // dividing by zero.
  if (width <= 0 || height <= 0) return 0;
  const int stride = image->get_stride();
  const unsigned char* data = image->get_data();
  int near = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // ARGB32 in native order: blue, green, red, alpha on little-endian.
      const unsigned char* p = data + y * stride + x * 4;
      // ARGB32 holds colours multiplied by their alpha, so a translucent pixel's channels are not
      // its plain colour. Such pixels never match, yet they still count in the total that the
      // share is taken of.
      if (p[3] != 255) continue;
      near += std::abs(p[2] - color.red()) <= 6 && std::abs(p[1] - color.green()) <= 6 &&
              std::abs(p[0] - color.blue()) <= 6;
    }
  }
  return double(near) / (width * height);
}

// A pixel as drawn, opaque or not.
ui::Color drawnPixel(Gtk::Widget& widget, int x, int y) {
  // There is no bounds check: x and y must lie inside the drawn image. Channels come back as
  // stored, still multiplied by alpha, so an exact comparison with a plain colour suits opaque
  // pixels.
  auto image = test::widgetImage(widget);
  const unsigned char* p = image->get_data() + y * image->get_stride() + x * 4;
  return ui::Color::fromArgb(p[3], p[2], p[1], p[0]);
}

TEST(BrandingContentTypes, ComeFromTheLowerCasedLastExtension) {
  struct Case {
    const char* name;
    const char* type;
  };
  // A name without a dot is taken whole as its extension, which is why "svg" gives the SVG type.
  // "logo" goes the same way, matches no known extension and falls back to PNG, as "gif" does.
  for (const Case& c : std::vector<Case>{{"logo.SVG", "image/svg+xml"},
                                         {"logo.jpg", "image/jpeg"},
                                         {"logo.final.JPEG", "image/jpeg"},
                                         {"logo.png", "image/png"},
                                         {"logo", "image/png"},
                                         {"logo.gif", "image/png"},
                                         {"svg", "image/svg+xml"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BrandingSettingsTab::contentTypeOf(c.name), c.type);
  }
}

TEST_F(BrandingTabTest, TypedCodesWheelAndSwatchesSetTheColour) {
  BrandingSettingsTab& tab = openTab();
  // The "#" may be left out: the tab adds it before it checks the code, and keeps the letter case
  // as typed.
  tab.hexField().set_text("6a1b9a");
  EXPECT_EQ(tab.selectedHex(), "#6a1b9a");
  EXPECT_FALSE(tab.swatch(0).get_style_context()->has_class("selected-swatch"));
  EXPECT_TRUE(tab.contrastWarning().get_visible());
  // A text that is not an accepted code leaves the last good colour in force, so half-typed codes
  // do no harm. "#12345" is here because it does parse, to a colour with an alpha of 0F, and must
  // still be ignored.
  for (const char* ignored : {"#12345", "#GGGGGG", "", "#abcd"}) {
    SCOPED_TRACE(ignored);
    tab.hexField().set_text(ignored);
    EXPECT_EQ(tab.selectedHex(), "#6a1b9a");
  }
  // The short form stays in the selection and is widened only for drawing. Its luminance of about
  // 0.48 is high enough to hide the warning that #6a1b9a, at 0.062, had raised.
  tab.hexField().set_text("abc");
  EXPECT_EQ(tab.selectedHex(), "#abc");
  EXPECT_EQ(tab.drawnHex(), "#AABBCC");
  EXPECT_FALSE(tab.contrastWarning().get_visible());

  // Straight above the centre: 270 degrees.
  tab.wheel().pick(60, 0);
  EXPECT_EQ(tab.selectedHex(), "#7D21D9");
  EXPECT_EQ(tab.hexField().get_text(), "#7D21D9");
  EXPECT_EQ(tab.wheel().hue(), 270);

  // Unlike a pick on the wheel, a swatch does not rewrite the field, which still shows the wheel's
  // code. The colour in force therefore has to be read from selectedHex(), not from the field.
  tab.swatch(7).clicked();
  EXPECT_EQ(tab.selectedHex(), "#D50000");
  EXPECT_TRUE(tab.swatch(7).get_style_context()->has_class("selected-swatch"));
  EXPECT_EQ(tab.hexField().get_text(), "#7D21D9");
  EXPECT_TRUE(tab.contrastWarning().get_visible());
}

// The field stays its window's focus widget. Whether that window holds the
// display's input focus is up to the display (tests share one), not the tab.
TEST_F(BrandingTabTest, ThePreviewFollowsTheNameWhileTheFieldKeepsItsFocus) {
  BrandingSettingsTab& tab = openTab();
  tab.nameField().grab_focus();
  ASSERT_TRUE(tab.nameField().is_focus());
  // The preview takes the trimmed name while the field keeps its focus. Rebuilding the form on
  // each change would break this, as a new field would not have the focus.
  tab.nameField().set_text("  Acme  ");
  EXPECT_EQ(tab.previewName().get_text(), "Acme");
  EXPECT_TRUE(tab.nameField().is_focus());
  EXPECT_EQ(window.get_focus(), &tab.nameField());
  // An empty name makes the preview fall back to the default name; it is not refused until the
  // save.
  tab.nameField().set_text("");
  EXPECT_EQ(tab.previewName().get_text(), "Quorlen");
  tab.nameField().set_text(std::string(30, 'x'));
  EXPECT_EQ(tab.nameField().get_text().size(), 24u);
}

// Chips add tags in the order they are chosen, after the configured tags
// that have no chip (Acme's "segurança" and "vendas"), which stay. The
// preview shows the first two, else "Segurança" and "TI".
TEST_F(BrandingTabTest, TagsKeepTheirOrderAndThePreviewShowsTheFirstTwo) {
  using Tags = std::vector<std::string>;
  struct Case {
    const char* account;
    Tags configured;
    // Before any click, after ticking TI, then Segurança, then unticking TI.
    std::array<Tags, 4> pills;
  };
  // These two configured tags fill both places in the preview, so no later click changes the pills
  // for this account.
  const Tags acmePills = {"Todos", "segurança", "vendas"};
  // Each place in the preview falls back on its own. With only TI chosen, the first pill is TI and
  // the second still shows its default, also TI, which is why that name appears twice.
  for (const Case& c :
       std::vector<Case>{{"otavio@chefclub.demo",
                          {},
                          {Tags{"Todos", "Segurança", "TI"}, Tags{"Todos", "TI", "TI"},
                           Tags{"Todos", "TI", "Segurança"}, Tags{"Todos", "Segurança", "TI"}}},
                         {kManager, {"segurança", "vendas"}, {acmePills, acmePills, acmePills, acmePills}}}) {
    SCOPED_TRACE(c.account);
    auto configuredAnd = [&](Tags added) {
      Tags all = c.configured;
      all.insert(all.end(), added.begin(), added.end());
      return all;
    };
    signIn(c.account);
    auto page = std::make_unique<BrandingSettingsTab>();
    // The reference is taken before the page is moved away, since `page` is null afterwards.
    BrandingSettingsTab& tab = *page;
    showPage(std::move(page));
    test::pumpPending();
    EXPECT_EQ(tab.selectedTags(), c.configured);
    EXPECT_EQ(tab.previewPills(), c.pills[0]);
    // No chip starts active, even for Acme: its "segurança" differs from the chip's "Segurança" in
    // case, and tags are compared exactly.
    for (size_t i = 0; i < BrandingSettingsTab::availableTags().size(); ++i) EXPECT_FALSE(tab.chip(i).get_active());

    tab.chip(7).set_active(true);  // TI
    EXPECT_EQ(tab.selectedTags(), configuredAnd({"TI"}));
    EXPECT_EQ(tab.previewPills(), c.pills[1]);
    // This chip stands before TI in the row but was chosen after it, so its tag comes second.
    tab.chip(0).set_active(true);  // Segurança
    EXPECT_EQ(tab.selectedTags(), configuredAnd({"TI", "Segurança"}));
    EXPECT_EQ(tab.previewPills(), c.pills[2]);
    tab.chip(7).set_active(false);
    EXPECT_EQ(tab.selectedTags(), configuredAnd({"Segurança"}));
    EXPECT_EQ(tab.previewPills(), c.pills[3]);
  }
}

TEST_F(BrandingTabTest, TheSaveSendsTheTrimmedNameAndSixDigitsAndTheConsoleReportsIt) {
  // The reply carries the config with snake_case keys, whereas the request body checked below uses
  // camelCase ones.
  backend.on("PUT", "/api/b2b/company/branding",
             Reply::json(200, BrandingJson{{"config", {{"app_name", "Acme Nova"}, {"primary_color", "#AABBCC"}}}}));
  auto auth = sl().get<services::AuthService>();
  signIn(kManager);
  ManagementScreen& screen = open("tabBranding");
  BrandingSettingsTab* tab = consoleTab(screen);
  ASSERT_NE(tab, nullptr);

  // A name of spaces is empty once trimmed, so the save stops at the field's error.
  tab->nameField().set_text("   ");
  tab->saveButton().clicked();
  test::pumpPending();
  EXPECT_TRUE(tab->nameError().get_visible());
  EXPECT_EQ(tab->nameError().get_text(), "O nome do aplicativo é obrigatório");
  // That nothing was sent can be judged only after a stray request would have had time to arrive,
  // hence the round trip before the check.
  backend.roundTrip();
  EXPECT_TRUE(sent("PUT", "/api/b2b/company/branding").empty());

  tab->nameField().set_text("  Acme Nova ");
  tab->hexField().set_text("abc");
  // Chosen against their order in the row, so the body shows whether the order of choice is kept.
  // "Vendas" also joins the configured "vendas" without replacing it.
  tab->chip(8).set_active(true);  // Vendas
  tab->chip(1).set_active(true);  // Compliance
  tab->saveButton().clicked();
  ASSERT_TRUE(snackShows("Branding atualizado com sucesso!"));
  ASSERT_EQ(sent("PUT", "/api/b2b/company/branding").size(), 1u);
  const BrandingJson body = BrandingJson::parse(sent("PUT", "/api/b2b/company/branding")[0].body);
  EXPECT_EQ(body["appName"], "Acme Nova");
  EXPECT_EQ(body["primaryColor"], "#AABBCC");
  // Acme's configured tags without a chip stay first.
  EXPECT_EQ(body["allowedTags"], (BrandingJson{"segurança", "vendas", "Vendas", "Compliance"}));
  EXPECT_EQ(auth->configNotifier().value().appName(), "Acme Nova");
  // The tab is made anew from the saved values, whether or not the save
  // lasted long enough for the loading page to show.
  ASSERT_TRUE(settle(screen, 2));
  // The pointer from before the save belongs to the replaced tab, so the new one is looked up.
  BrandingSettingsTab* again = consoleTab(screen);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->nameField().get_text(), "Acme Nova");
}

TEST_F(BrandingTabTest, ALogoIsUploadedWithOnlyItsContentType) {
  const std::filesystem::path svg = files.path() / "logo.SVG";
  const std::string bytes = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>";
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // tab reads the file.
  std::ofstream(svg, std::ios::binary) << bytes;
  // The upload address points back at the same fake backend, so both steps are recorded: the GET
  // that asks for the addresses and the PUT that sends the bytes. The slot then takes publicUrl,
  // not the address uploaded to.
  const std::string upload = backend.baseUrl() + "/store/put/logo-1";
  backend.on(
      "GET", "/api/b2b/company/branding/upload-intent",
      Reply::json(200, BrandingJson{{"uploadUrl", upload}, {"publicUrl", backend.baseUrl() + "/store/logo-1.svg"}}));
  backend.on("PUT", "/store/put/logo-1", Reply::empty(200));
  BrandingSettingsTab& tab = openTab();

  chooser->queueAnswer(svg);
  tab.logoSlot(false).clicked();
  ASSERT_TRUE(snackShows("Logótipo enviado com sucesso!"));
  EXPECT_EQ(tab.logoUrl(false), backend.baseUrl() + "/store/logo-1.svg");
  EXPECT_FALSE(tab.uploading(false));
  const auto intents = sent("GET", "/api/b2b/company/branding/upload-intent");
  ASSERT_EQ(intents.size(), 1u);
  // Both signs have to be escaped; a bare "+" in a query is commonly read as a space, which would
  // spoil "image/svg+xml".
  EXPECT_EQ(intents[0].query, "contentType=image%2Fsvg%2Bxml");
  const auto puts = sent("PUT", "/store/put/logo-1");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].body, bytes);
  EXPECT_EQ(puts[0].header("Content-Type"), "image/svg+xml");
  // The upload goes to the address the intent gave, so the headers that identify the caller to the
  // API must stay off it.
  EXPECT_FALSE(puts[0].header("Authorization"));
  EXPECT_FALSE(puts[0].header("x-api-key"));
  // With the old message gone, the next check can be met only by the message of the next upload.
  shell->messenger().clearSnackBars();

  // The same route now fails. The message carries the status and the body, and the slot keeps the
  // logo from the first upload.
  backend.on("PUT", "/store/put/logo-1", Reply::text(403, "denied"));
  chooser->queueAnswer(svg);
  tab.logoSlot(false).clicked();
  ASSERT_TRUE(snackShows("Erro no upload: Exception: HTTP 403: denied"));
  EXPECT_EQ(tab.logoUrl(false), backend.baseUrl() + "/store/logo-1.svg");
  shell->messenger().clearSnackBars();

  // Cancelling leaves the slot as it was, without a message.
  chooser->queueCancel();
  tab.logoSlot(true).clicked();
  // uploading(true) is already false before the click takes effect, so on its own it would prove
  // nothing. The third chooser request, after the two for the other slot, shows that the dialog
  // was really asked for.
  ASSERT_TRUE(test::pumpUntil([&] { return !tab.uploading(true) && chooser->openRequests().size() == 3; }));
  EXPECT_FALSE(tab.logoUrl(true));
  EXPECT_FALSE(shell->messenger().isShowing());
}

TEST_F(BrandingTabTest, ThePreviewStandsBesideTheFormFromAThousandPixels) {
  BrandingSettingsTab& tab = openTab();
  // The phone keeps its width once the first layout has settled.
  ASSERT_TRUE(test::pumpUntil([&] { return tab.preview().get_allocated_width() == 340; }))
      << tab.preview().get_allocated_width();
  // A resize takes effect only when events are handled, so the new width is awaited before the
  // layout is checked. 999 is the last width that stacks the two parts, and 1000 the first that
  // sets them side by side.
  window.resize(999, 700);
  ASSERT_TRUE(test::pumpUntil([&] { return window.get_allocated_width() == 999; }));
  test::pumpPending();
  EXPECT_FALSE(tab.sideBySide());
  window.resize(1000, 700);
  ASSERT_TRUE(test::pumpUntil([&] { return window.get_allocated_width() == 1000 && tab.sideBySide(); }));
}

// What shows a choice is drawn: the chosen swatch's white ring, a selected
// chip filled with the colour and its check mark, the name's counter, and
// the dark logo in the preview's bar in place of the name.
TEST_F(BrandingTabTest, SelectionsCounterAndLogoAreDrawn) {
  BrandingSettingsTab& tab = openTab();
  tab.swatch(1).clicked();
  test::pumpPending();
  Gtk::Button& chosen = tab.swatch(1);
  Gtk::Button& other = tab.swatch(2);
  // Makes sure the button has been laid out and is tall enough for its middle row to be read
  // within the image.
  ASSERT_GT(chosen.get_allocated_height(), 8);
  const int middle = chosen.get_allocated_height() / 2;
  EXPECT_EQ(drawnPixel(chosen, 0, middle), ui::Color(0xFFFFFFFF));
  // Any other swatch is its colour to the edge.
  EXPECT_EQ(drawnPixel(other, 0, middle), ui::Color(0xFF00B0FF)) << drawnPixel(other, 0, middle).hex();
  EXPECT_EQ(drawnPixel(chosen, chosen.get_allocated_width() / 2, middle), ui::Color(0xFF1E88E5));

  tab.chip(3).set_active(true);
  test::pumpPending();
  const ui::Color blue(0xFF1E88E5);
  // The label and check mark take up part of the chip, so the fill is asked for only as a share.
  // The unselected chip has the limit near zero to show that the colour does not spill over.
  EXPECT_GT(shareDrawnIn(tab.chip(3), blue), 0.3);
  EXPECT_LT(shareDrawnIn(tab.chip(4), blue), 0.01);
  ASSERT_NE(tab.chip(3).get_image(), nullptr);
  // Both chips hold an image, and ticking decides whether it is shown. A null check alone would
  // therefore not tell a selected chip from another.
  EXPECT_TRUE(tab.chip(3).get_image()->get_is_drawable());
  EXPECT_FALSE(tab.chip(4).get_image()->get_is_drawable());
  tab.chip(3).set_active(false);
  test::pumpPending();
  EXPECT_LT(shareDrawnIn(tab.chip(3), blue), 0.01);
  EXPECT_FALSE(tab.chip(3).get_image()->get_is_drawable());

  tab.nameField().set_text("Acme");
  EXPECT_EQ(tab.nameCounter().get_text(), "4/24");
  EXPECT_TRUE(tab.nameCounter().get_is_drawable());
  // The counter follows the text the field kept, not what was put in: 30 characters are cut to 24.
  tab.nameField().set_text(std::string(30, 'x'));
  EXPECT_EQ(tab.nameCounter().get_text(), "24/24");
  // Without a dark logo in the config there is no logo widget at all, and the name is drawn in the
  // bar.
  EXPECT_EQ(tab.previewLogo(), nullptr);
  EXPECT_TRUE(tab.previewName().get_is_drawable());
}

TEST_F(BrandingTabTest, TheDarkLogoStandsInPlaceOfTheNameUnlessItCannotBeLoaded) {
  // The pixbuf's fill value is RGBA, so 0xFF0000FF is opaque red. The ui::Color compared with it
  // later is ARGB, where the same red is 0xFFFF0000.
  auto red = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 88, 22);
  red->fill(0xFF0000FF);
  gchar* buffer = nullptr;
  gsize size = 0;
  red->save_to_buffer(buffer, size, "png");
  // PNG data contains zero bytes, so the string is built with its length. It holds its own copy,
  // which lets the buffer be freed right after.
  backend.on("GET", "/files/logo-dark.png", Reply::bytes(200, std::string(buffer, size), "image/png"));
  g_free(buffer);
  backend.on("GET", "/files/missing.png", Reply::json(404, BrandingJson::object()));
  signIn(kManager);
  for (const char* path : {"/files/logo-dark.png", "/files/missing.png"}) {
    SCOPED_TRACE(path);
    const bool loads = std::string(path) == "/files/logo-dark.png";
    nlohmann::json config = {{"app_name", "Acme Academy"}, {"model", "b2b"}, {"logo_dark", backend.baseUrl() + path}};
    // The config is set after the sign-in and before the tab is built, so that the tab starts with
    // this logo address.
    sl().get<services::AuthService>()->configNotifier().setValue(AppConfig::fromMap(config));
    BrandingSettingsTab& tab = show(std::make_unique<BrandingSettingsTab>());
    // The logo widget exists for the missing file too, since the address alone calls for it.
    // Whether it or the name is drawn depends on how the load ends, which the wait below lets
    // finish.
    ASSERT_NE(tab.previewLogo(), nullptr);
    ASSERT_TRUE(test::pumpUntil([&] {
      auto* logo = dynamic_cast<AppNetworkImage*>(tab.previewLogo());
      return logo && (loads ? logo->showsImage() : logo->showsPlaceholder());
    }));
    EXPECT_EQ(tab.previewLogo()->get_is_drawable(), loads);
    EXPECT_EQ(tab.previewName().get_is_drawable(), !loads);
    const ui::Color red(0xFFFF0000);
    if (loads) {
      // Painted once laid out anew with the picture.
      EXPECT_TRUE(test::pumpUntil([&] { return shareDrawnIn(tab.previewBar(), red) > 0.05; }));
    } else {
      // A GTK widget reports a width of 1 until it is laid out. Waiting for more keeps the check
      // for no red from passing on a bar that has not been drawn yet.
      ASSERT_TRUE(test::pumpUntil([&] { return tab.previewName().get_allocated_width() > 1; }));
      EXPECT_EQ(shareDrawnIn(tab.previewBar(), red), 0);
    }
    // Takes this page off the navigator, so the next address starts without it; `tab` must not be
    // used after this.
    shell->navigator().pop();
    test::pumpPending();
  }
}

}  // namespace
}  // namespace quorlen::app
