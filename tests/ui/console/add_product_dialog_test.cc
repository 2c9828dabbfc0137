/*
 * Drives the add-product dialog through its real widgets against a fake backend and a fake image
 * picker, and checks what is sent, what is shown and how the dialog closes. Each test opens the
 * dialog on an empty page, types into its fields, presses Save or Cancel, and then reads either
 * the requests the backend recorded or the task that show() returned. The fixture keeps that task
 * in one slot, so a dialog's result has to be read before the next one is opened. Replies arrive
 * through the main loop, so checks on them pump the loop first.
 */
#include "app/commerce/add_product_dialog.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>

#include "app/core/app_settings.h"
#include "app/core/locator/service_locator.h"
#include "platform/services/fake_image_picker.h"
#include "platform/ui/overlays/overlay_host.h"
#include "tests/ui/console/console_fixture.h"

namespace quorlen::app {
namespace {

using test::Reply;
using Json = nlohmann::ordered_json;

class AddProductDialogTest : public ConsoleTest {
 protected:
  // Points the media upload address at the fake backend, so photo uploads land among the same
  // recorded requests as the product posts. The picker can be registered here because members with
  // initializers are built before the constructor's body runs.
  AddProductDialogTest() {
    AppSettings settings;
    settings.mediaUploadBaseUrl = backend.baseUrl() + "/v1_1";
    AppSettings::replace(settings);
    sl().registerInstance<services::ImagePicker>(picker);
    signIn(kManager);
    // Answers like a backend that stored the product: the body it was sent, plus an id.
    backend.onHandler("POST", "/ecommerce/products", [](const test::RecordedRequest& request) {
      Json product = Json::parse(request.body);
      product["_id"] = "prod-new";
      return Reply::json(201, product);
    });
    // The flag is read on each request, so a test can switch uploads between failing and working
    // while a dialog is open.
    backend.onHandler("POST", "/v1_1/:cloud/image/upload", [this](const test::RecordedRequest&) {
      if (failUploads) return Reply::json(500, Json{{"error", Json{{"message", "down"}}}});
      return Reply::json(200, Json{{"secure_url", "https://media.example.test/products/p1.jpg"}});
    });
    page = &show(std::make_unique<Gtk::Box>());
  }
  // The settings are replaced for the whole process, so without this the next tests would keep
  // this backend's address.
  ~AddProductDialogTest() override { AppSettings::restoreDefaults(); }

  // Starts the dialog and pumps the loop until it is the top content of the page's overlay host;
  // the host may be null at first. EXPECT_TRUE does not stop on a timeout, so the throw keeps a
  // null dialog from being returned as a reference. Calling it again replaces the previous task.
  AddProductDialog& open() {
    result.emplace(AddProductDialog::show(*page));
    AddProductDialog* dialog = nullptr;
    EXPECT_TRUE(test::pumpUntil([&] {
      auto* host = ui::OverlayHost::of(*page);
      dialog = host ? dynamic_cast<AddProductDialog*>(host->topContent()) : nullptr;
      return dialog != nullptr;
    }));
    if (!dialog) throw std::runtime_error("no dialog");
    return *dialog;
  }

  static void fill(AddProductDialog& dialog, const std::string& name, const std::string& description,
                   const std::string& price, const std::string& tags) {
    dialog.nameField().set_text(name);
    dialog.descriptionField().get_buffer()->set_text(description);
    dialog.priceField().set_text(price);
    dialog.tagsField().set_text(tags);
  }

  // Covers every product post since the test began, in order of arrival, so a test that saves
  // several times compares against an earlier count. Parsing into ordered_json keeps the keys in
  // the order they were sent.
  std::vector<Json> productBodies() const {
    std::vector<Json> bodies;
    for (const auto& request : backend.requests()) {
      if (request.method == "POST" && request.path == "/ecommerce/products")
        bodies.push_back(Json::parse(request.body));
    }
    return bodies;
  }

  // Counts attempts, including those answered with an error, since it looks at requests and not at
  // replies.
  size_t uploads() const {
    size_t count = 0;
    for (const auto& request : backend.requests()) count += request.path.find("/image/upload") != std::string::npos;
    return count;
  }

  // Moves the task out of the slot, so it can be called once per open(). An expected nullopt means
  // the dialog closed without an answer, which differs from closing with false.
  bool closedWith(std::optional<bool> expected) {
    return test::pumpUntil([&] { return result && result->done(); }) && test::await(std::move(*result)) == expected;
  }

  std::filesystem::path writeImage(const std::string& name, int width, int height) {
    auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, width, height);
    pixbuf->fill(0x3366CCFF);
    const std::filesystem::path path = files.path() / name;
    pixbuf->save(path.string(), "png");
    return path;
  }

  std::shared_ptr<services::FakeImagePicker> picker = std::make_shared<services::FakeImagePicker>();
  std::atomic<bool> failUploads{false};
  test::TempDir files;
  Gtk::Widget* page = nullptr;
  // The outer optional is empty until open() runs; the inner one is empty when the dialog closes
  // without a result.
  std::optional<async::Task<std::optional<bool>>> result;
};

TEST_F(AddProductDialogTest, SendsTheFieldsInOrderWithTheReadPriceAndTags) {
  struct Case {
    const char* price;
    const char* tags;
    double sent;
    std::vector<std::string> sentTags;
  };
  // In the first row the comma is read as a decimal point, and the tags split into "#gold", "
  // watch ", "" and " #", of which the last two come out empty and are dropped. "# gold" loses its
  // sign but keeps the space behind it, repeated tags stay, and a lone comma passes as filled yet
  // sends an empty list.
  const std::vector<Case> cases = {
      {"12,5", "#gold, watch ,, #", 12.5, {"gold", "watch"}},
      {" 12.5 ", "# gold", 12.5, {" gold"}},
      {"0", "gold,gold", 0, {"gold", "gold"}},
      {"1234.56", ",", 1234.56, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    const size_t before = productBodies().size();
    AddProductDialog& dialog = open();
    // Three spaces count as a filled name, and neither the name nor the description is trimmed on
    // the way out.
    fill(dialog, "   ", "Aço\ninox ", c.price, c.tags);
    dialog.saveButton().clicked();
    ASSERT_TRUE(closedWith(true));
    ASSERT_EQ(productBodies().size(), before + 1);
    const Json body = productBodies().back();
    std::vector<std::string> keys;
    for (const auto& item : body.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "description", "price", "imageUrl", "tags", "currency"}));
    EXPECT_EQ(body["name"], "   ");
    EXPECT_EQ(body["description"], "Aço\ninox ");
    EXPECT_TRUE(body["price"].is_number());
    EXPECT_DOUBLE_EQ(body["price"].get<double>(), c.sent);
    EXPECT_TRUE(body["imageUrl"].is_null());
    EXPECT_EQ(body["tags"], Json(c.sentTags));
    EXPECT_EQ(body["currency"], "BRL");
  }
  EXPECT_EQ(uploads(), 0u);
}

// The dialog paints a rounded card: nothing sits on its edges.
TEST_F(AddProductDialogTest, KeepsItsContentClearOfTheCardEdges) {
  AddProductDialog& dialog = open();
  // GTK reports a width of 1 until the first layout, and positions read before that would mean
  // nothing.
  ASSERT_TRUE(test::pumpUntil([&] { return dialog.get_allocated_width() > 1; }));
  for (Gtk::Widget* part : dialog.get_children()) {
    if (!part->get_visible()) continue;
    int x = 0, y = 0;
    ASSERT_TRUE(part->translate_coordinates(dialog, 0, 0, x, y));
    SCOPED_TRACE(G_OBJECT_TYPE_NAME(part->gobj()));
    // The margin is 20 pixels on each side: in a dialog 400 wide, a part starting at x = 20 may be
    // at most 360 wide.
    EXPECT_GE(x, 20);
    EXPECT_GE(y, 20);
    EXPECT_LE(x + part->get_allocated_width(), dialog.get_allocated_width() - 20);
    EXPECT_LE(y + part->get_allocated_height(), dialog.get_allocated_height() - 20);
  }
}

TEST_F(AddProductDialogTest, ChecksOnlyOnSaveAndSendsNothingForEmptyFieldsOrABadPrice) {
  AddProductDialog& dialog = open();
  // The four errors stand for name, description, price and tags, in that order. They stay blank on
  // a fresh dialog although its fields are empty.
  EXPECT_EQ(dialog.fieldErrors(), std::vector<std::string>(4, ""));
  dialog.saveButton().clicked();
  EXPECT_EQ(dialog.fieldErrors(), std::vector<std::string>(4, "Obrigatório"));

  // These cover mixed separators, trailing letters, a negative, non-finite words and a number too
  // large for a double. A single space is reported as an invalid price, not as a missing one.
  for (const char* price : {"1.234,56", "abc", "12abc", "-5", "inf", "nan", "1e999", " "}) {
    SCOPED_TRACE(price);
    fill(dialog, "Faca", "Aço", price, "cozinha");
    dialog.saveButton().clicked();
    EXPECT_EQ(dialog.fieldErrors(), (std::vector<std::string>{"", "", "Preço inválido", ""}));
    EXPECT_FALSE(dialog.saving());
  }
  // The valid price clears the error left by the loop, so each save judges all four fields anew.
  fill(dialog, "", "Aço", "10", "");
  dialog.saveButton().clicked();
  EXPECT_EQ(dialog.fieldErrors(), (std::vector<std::string>{"Obrigatório", "", "", "Obrigatório"}));
  // Gives a request sent by mistake time to arrive before the list is checked for being empty.
  backend.roundTrip();
  EXPECT_TRUE(productBodies().empty());
  EXPECT_FALSE(result->done());
}

TEST_F(AddProductDialogTest, APhotoIsUploadedFirstAndAFailedUploadOrSaveKeepsTheDialogFilled) {
  AddProductDialog& dialog = open();
  const auto first = writeImage("first.png", 800, 600);
  picker->queueAnswer(first);
  dialog.photoButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return bool(dialog.preview()); }));
  EXPECT_EQ(dialog.preview()->get_width(), AddProductDialog::kPhotoWidth);
  EXPECT_EQ(dialog.preview()->get_height(), AddProductDialog::kPhotoHeight);
  // A cancelled pick keeps the first photo.
  picker->queueAnswer(std::nullopt);
  dialog.photoButton().clicked();
  // A cancelled pick changes nothing visible, so the test waits for the second request to the
  // picker and then lets its answer be handled.
  ASSERT_TRUE(test::pumpUntil([&] { return picker->requests().size() == 2; }));
  test::pumpPending();
  EXPECT_EQ(dialog.pickedImage(), first);

  fill(dialog, "Faca", "Aço", "250", "cozinha");
  failUploads = true;
  dialog.saveButton().clicked();
  EXPECT_TRUE(dialog.saving());
  ASSERT_TRUE(snackShows("Erro ao enviar a foto."));
  EXPECT_FALSE(dialog.saving());
  // The upload comes before the product post, so its failure means no product is sent at all.
  EXPECT_EQ(uploads(), 1u);
  EXPECT_TRUE(productBodies().empty());
  EXPECT_EQ(dialog.nameField().get_text(), "Faca");
  EXPECT_EQ(dialog.pickedImage(), first);

  // Saving again repeats the upload; a refused save shows the backend's text.
  failUploads = false;
  // Clears the first error so that the next wait cannot be confused by it.
  shell->messenger().hideCurrentSnackBar();
  backend.on("POST", "/ecommerce/products", Reply::json(409, Json{{"error", "Nome duplicado"}}));
  dialog.saveButton().clicked();
  ASSERT_TRUE(snackShows("Erro ao salvar: Exception: Nome duplicado"));
  // One failed upload and one that worked: the photo is sent again on each save.
  EXPECT_EQ(uploads(), 2u);
  ASSERT_EQ(productBodies().size(), 1u);
  EXPECT_EQ(productBodies()[0]["imageUrl"], "https://media.example.test/products/p1.jpg");
  EXPECT_EQ(dialog.priceField().get_text(), "250");
  EXPECT_EQ(dialog.pickedImage(), first);
  EXPECT_TRUE(dialog.saveButton().get_sensitive());
  EXPECT_FALSE(result->done());
}

TEST_F(AddProductDialogTest, CancelDuringASaveClosesWithoutResultAndTheLateReplyTouchesNothing) {
  backend.on("POST", "/ecommerce/products", Reply::never());
  AddProductDialog& dialog = open();
  fill(dialog, "Faca", "Aço", "250", "cozinha");
  dialog.saveButton().clicked();
  ASSERT_TRUE(backend.waitForRequests(backend.requestCount() + 0) &&
              test::pumpUntil([&] { return productBodies().size() == 1; }));
  EXPECT_FALSE(dialog.saveButton().get_sensitive());
  // Cancel stays usable during a save; only Save is locked.
  EXPECT_TRUE(dialog.cancelButton().get_sensitive());
  dialog.cancelButton().clicked();
  ASSERT_TRUE(closedWith(std::nullopt));
  // The held reply is an error, which would bring up a message if the closed dialog still acted on
  // it. The round trip and the pump let it arrive before that is checked.
  backend.answerHeld(Reply::json(500, Json{{"error", "tarde"}}));
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing());
}

}  // namespace
}  // namespace quorlen::app
