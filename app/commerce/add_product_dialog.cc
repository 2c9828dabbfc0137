/*
 * Builds the form for a new shop product and takes it from photo picking and checking through to
 * upload and creation. The constructor lays out the widgets. A click on the photo area starts
 * runPick(), which stores the path in pickedImage_ and has a preview decoded on a worker. save()
 * validates, turns the fields into JSON and hands that with a copy of the path to runSave(). Both
 * coroutines hold a raw pointer to the dialog beside a weak lifetime token, so the token must be
 * tested after an await before the dialog is touched. The result leaves through handle_, which
 * show() sets.
 */
#include "app/commerce/add_product_dialog.h"

#include <charconv>
#include <cmath>
#include <memory>

#include <gtkmm/scrolledwindow.h>

#include "app/commerce/ecommerce_service.h"
#include "app/commerce/shop_admin_style.h"
#include "app/console/console_language.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/storage_service.h"
#include "platform/async/offload.h"
#include "platform/log/log.h"
#include "platform/services/image_picker.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

constexpr const char* kRequired = "Obrigatório";
constexpr const char* kBadPrice = "Preço inválido";

// Decodes the picked file at the photo area's size, cropped to cover it.
// Runs on a worker: it touches only the path it was given.
Glib::RefPtr<Gdk::Pixbuf> decodeProductPreview(const std::filesystem::path& path) {
  int width = 0;
  int height = 0;
  // Width and height are divisors below, so an unreadable or empty image ends here with a null
  // pixbuf.
  if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height) || width <= 0 || height <= 0) return {};
  // The larger ratio makes both sides reach the target: a 1000x1000 file gives max(0.4, 0.12) =
  // 0.4 and becomes 400x400, and a 4000x600 one gives max(0.1, 0.2) = 0.2 and becomes 800x120.
  const double scale =
      std::max(double(AddProductDialog::kPhotoWidth) / width, double(AddProductDialog::kPhotoHeight) / height);
  // Rounding up, with the target as a floor, keeps floating-point error from leaving a side one
  // pixel short, which the crop below could not be cut from.
  const int scaledWidth = std::max(AddProductDialog::kPhotoWidth, int(std::ceil(width * scale)));
  const int scaledHeight = std::max(AddProductDialog::kPhotoHeight, int(std::ceil(height * scale)));
  GError* error = nullptr;
  // The size is already in proportion, so the aspect flag is FALSE; with it set, the loader could
  // pick a slightly smaller side of its own.
  GdkPixbuf* scaled = gdk_pixbuf_new_from_file_at_scale(path.c_str(), scaledWidth, scaledHeight, FALSE, &error);
  if (!scaled) {
    if (error) g_error_free(error);
    return {};
  }
  // Half the surplus goes on each side: 400x400 is cut from y = (400 - 120) / 2 = 140, and 800x120
  // from x = 200.
  const int x = (gdk_pixbuf_get_width(scaled) - AddProductDialog::kPhotoWidth) / 2;
  const int y = (gdk_pixbuf_get_height(scaled) - AddProductDialog::kPhotoHeight) / 2;
  GdkPixbuf* cropped = gdk_pixbuf_new_subpixbuf(scaled, std::max(0, x), std::max(0, y), AddProductDialog::kPhotoWidth,
                                                AddProductDialog::kPhotoHeight);
  // A sub-pixbuf shares the pixels of its parent and keeps it alive. The copy owns just the
  // cropped area, so the larger scaled image can be freed.
  GdkPixbuf* copy = gdk_pixbuf_copy(cropped);
  g_object_unref(cropped);
  g_object_unref(scaled);
  // The wrapper takes over the one reference held on the copy, so it is not released here.
  return Glib::wrap(copy);
}

}  // namespace

// handle_ is still empty while this runs; show() fills it afterwards, which is why the cancel
// handler tests it first.
AddProductDialog::AddProductDialog()
    : ui::DialogBox(Gtk::ORIENTATION_VERTICAL, 12, kPhotoWidth + 48), description_("", 2) {
  // Padding, not a border width, which lies outside the painted card.
  ShopAdminStyle::apply(*this, "* { background-color: #1E1E1E; border-radius: 16px; padding: 24px; }");
  // Dark in either scheme: its texts take the light ink.
  get_style_context()->add_class("on-dark");
  const AppLocalizations& texts = ConsoleLanguage::of(*this);

  auto* title = Gtk::make_managed<Gtk::Label>("Novo Produto");
  ShopAdminStyle::apply(*title, "* { font-weight: bold; font-size: 20px; }");
  pack_start(*title, Gtk::PACK_SHRINK);

  auto* prompt = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  prompt->set_valign(Gtk::ALIGN_CENTER);
  prompt->pack_start(*Gtk::make_managed<Gtk::Image>("camera-photo-symbolic", Gtk::ICON_SIZE_DIALOG), Gtk::PACK_SHRINK);
  photoPrompt_.set_text(texts.shopAdminAddPhoto());
  prompt->pack_start(photoPrompt_, Gtk::PACK_SHRINK);
  // runPick() switches the stack by these two child names, so they must change together.
  photoStack_.add(*prompt, "prompt");
  photoStack_.add(previewImage_, "photo");
  photo_.add(photoStack_);
  // Only its height is fixed: on a narrow window it narrows with the dialog.
  photo_.set_size_request(-1, kPhotoHeight);
  photo_.get_accessible()->set_name(texts.shopAdminAddPhoto());
  ShopAdminStyle::apply(photo_, "* { border: 1px solid rgba(255, 255, 255, 0.2); border-radius: 12px; padding: 0; }");
  photo_.signal_clicked().connect([this] { pickImage(); });
  pack_start(photo_, Gtk::PACK_SHRINK);

  pack_start(*field("Nome do Produto", name_, nameError_), Gtk::PACK_SHRINK);
  pack_start(*field("Descrição", description_, descriptionError_), Gtk::PACK_SHRINK);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_homogeneous(true);
  price_.set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
  // Side by side they share the row, also on a narrow window.
  price_.set_width_chars(6);
  tags_.set_width_chars(6);
  row->pack_start(*field("Preço (R$)", price_, priceError_));
  row->pack_start(*field("Tags (ex: gold, watch)", tags_, tagsError_));
  pack_start(*row, Gtk::PACK_SHRINK);

  saveText_.set_text(texts.shopAdminRegisterProduct());
  saveStack_.add(saveText_, "text");
  saveStack_.add(saveSpinner_, "spinner");
  save_.add(saveStack_);
  save_.get_accessible()->set_name(texts.shopAdminRegisterProduct());
  ShopAdminStyle::apply(save_, "* { background-image: none; background-color: #448AFF; color: white; }");
  save_.signal_clicked().connect([this] { save(); });
  pack_start(save_, Gtk::PACK_SHRINK);

  cancel_.set_label(texts.shopAdminCancel());
  cancel_.get_style_context()->add_class("dark-tile");
  cancel_.signal_clicked().connect([this] {
    if (handle_) handle_->dismiss();
  });
  pack_start(cancel_, Gtk::PACK_SHRINK);
  show_all_children();
  LocalizationScope::applyTexts(*this, [this](const AppLocalizations&) { applyLanguage(); });
  // fieldErrors() tells a standing message by the label's visibility, so the labels have to start
  // hidden.
  for (Gtk::Label* error : {&nameError_, &descriptionError_, &priceError_, &tagsError_}) error->hide();
}

// Members are destroyed in reverse order of declaration: tasks_ and lifetime_ go before the
// widgets and state that the coroutines use.
AddProductDialog::~AddProductDialog() = default;

// Sets again just the texts that come from the localizations; the literal captions and the title
// stay as built. A new localized text in the constructor needs a line here too.
void AddProductDialog::applyLanguage() {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  photoPrompt_.set_text(texts.shopAdminAddPhoto());
  photo_.get_accessible()->set_name(texts.shopAdminAddPhoto());
  saveText_.set_text(texts.shopAdminRegisterProduct());
  save_.get_accessible()->set_name(texts.shopAdminRegisterProduct());
  cancel_.set_label(texts.shopAdminCancel());
}

// Stacks caption, input and error line in a managed column for the caller to pack. Input and error
// belong to the dialog and are merely placed here.
Gtk::Widget* AddProductDialog::field(const std::string& label, Gtk::Widget& input, Gtk::Label& error) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* caption = Gtk::make_managed<Gtk::Label>(label);
  caption->set_xalign(0);
  caption->set_mnemonic_widget(input);
  input.get_accessible()->set_name(label);
  column->pack_start(*caption, Gtk::PACK_SHRINK);
  column->pack_start(input, Gtk::PACK_SHRINK);
  error.set_xalign(0);
  // Keeps a show-all on the dialog from revealing the empty error line.
  error.set_no_show_all(true);
  ShopAdminStyle::apply(error, "* { color: #F44336; font-size: 12px; }");
  column->pack_start(error, Gtk::PACK_SHRINK);
  return column;
}

async::Task<std::optional<bool>> AddProductDialog::show(const Gtk::Widget& context) {
  ui::DialogBuilder<bool> builder = [](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    auto dialog = std::make_unique<AddProductDialog>();
    // Stored before the dialog is handed over, so its buttons can close it from the first click.
    dialog->handle_ = handle;
    return dialog;
  };
  return ui::showDialog<bool>(context, std::move(builder));
}

void AddProductDialog::finish(bool result) {
  if (handle_) handle_->close(result);
}

// Cuts at each comma and drops pieces with nothing left: "#gold, , watch" gives "gold" and
// "watch".
std::vector<std::string> AddProductDialog::parseTags(const std::string& text) {
  std::vector<std::string> tags;
  std::size_t start = 0;
  // The bound includes text.size() so that the piece after the last comma is read as well. That
  // piece sets start to size + 1, which ends the loop; an empty text makes one pass and yields no
  // tags.
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string piece = text::trimBlanks(std::string_view(text).substr(start, end - start));
    std::erase(piece, '#');
    if (!piece.empty()) tags.push_back(std::move(piece));
    start = end + 1;
  }
  return tags;
}

// "19,90" becomes "19.90" and parses as 19.9. "1.234,56" becomes "1.234.56", where parsing stops
// at the second point, short of the end, and is refused.
std::optional<double> AddProductDialog::parsePrice(const std::string& text) {
  std::string number = text::trimBlanks(text);
  std::replace(number.begin(), number.end(), ',', '.');
  if (number.empty()) return std::nullopt;
  double value = 0;
  const char* end = number.data() + number.size();
  // from_chars ignores the locale, so the point is the decimal sign on every system. It does not
  // skip leading blanks, hence the trim above, and it accepts "inf" and "nan", hence the
  // finiteness test.
  auto [stop, error] = std::from_chars(number.data(), end, value);
  if (error != std::errc() || stop != end || !std::isfinite(value) || value < 0) return std::nullopt;
  // "-0" passes the test for negatives, as -0.0 is not below 0; this turns it into plain zero.
  return value == 0 ? 0.0 : value;
}

std::vector<std::string> AddProductDialog::fieldErrors() const {
  std::vector<std::string> errors;
  for (const Gtk::Label* error : {&nameError_, &descriptionError_, &priceError_, &tagsError_}) {
    // A hidden label can still hold text, because validate() sets the text whether or not the
    // field is filled. Visibility decides, not the text.
    errors.push_back(error->get_visible() ? std::string(error->get_text()) : std::string());
  }
  return errors;
}

std::string AddProductDialog::descriptionText() const { return description_.get_buffer()->get_text(); }

void AddProductDialog::setSaving(bool saving) {
  saving_ = saving;
  save_.set_sensitive(!saving);
  saveStack_.set_visible_child(saving ? static_cast<Gtk::Widget&>(saveSpinner_) : saveText_);
  if (saving) {
    saveSpinner_.start();
  } else {
    saveSpinner_.stop();
  }
}

// Ignores clicks while the chooser is open. The flag is cleared before the preview is decoded, so
// another photo can be picked during decoding.
void AddProductDialog::pickImage() {
  if (picking_) return;
  tasks_.spawn(runPick(this, lifetime_.weak()));
}

async::Task<void> AddProductDialog::runPick(AddProductDialog* self, async::LifetimeToken::Weak alive) {
  if (!sl().isRegistered<services::ImagePicker>()) {
    log::warning("AddProductDialog: no image picker on this system");
    co_return;
  }
  std::shared_ptr<services::ImagePicker> picker = sl().get<services::ImagePicker>();
  services::ImagePickOptions options;
  options.title = "Novo Produto";
  self->picking_ = true;
  std::optional<std::filesystem::path> file = co_await picker->pickImage(std::move(options));
  if (!alive.alive()) co_return;
  self->picking_ = false;
  // A cancelled pick keeps the earlier photo.
  if (!file) co_return;
  // Stored before decoding, so a save in the meantime already takes the new photo. The prompt
  // replaces the earlier preview until the new one is ready.
  self->pickedImage_ = *file;
  self->previewPixbuf_.reset();
  self->photoStack_.set_visible_child("prompt");
  std::filesystem::path path = *file;
  // Captures the path by value, since the worker may outlive the dialog.
  auto decode = [path] { return decodeProductPreview(path); };
  Glib::RefPtr<Gdk::Pixbuf> preview = co_await async::offload(std::move(decode));
  // A later pick may have replaced the path during decoding; comparing the two drops the outdated
  // preview.
  if (!alive.alive() || self->pickedImage_ != path) co_return;
  // Without a preview the prompt stays, but the picked file is still the one that save() passes
  // on.
  if (!preview) co_return;
  self->previewPixbuf_ = preview;
  self->previewImage_.set(preview);
  self->photoStack_.set_visible_child("photo");
}

bool AddProductDialog::validate() {
  bool valid = true;
  // Runs for all four fields without stopping at the first gap, so every missing one is marked at
  // once. Setting the text each time also clears an earlier price message.
  auto check = [&valid](bool filled, Gtk::Label& error) {
    error.set_text(kRequired);
    error.set_visible(!filled);
    valid = valid && filled;
  };
  check(!name_.get_text().empty(), nameError_);
  check(!descriptionText().empty(), descriptionError_);
  check(!price_.get_text().empty(), priceError_);
  check(!tags_.get_text().empty(), tagsError_);
  // A filled but unreadable price, such as "abc", has just had its label hidden by check(), so it
  // is shown again with its own text.
  if (!price_.get_text().empty() && !parsePrice(price_.get_text())) {
    priceError_.set_text(kBadPrice);
    priceError_.show();
    valid = false;
  }
  return valid;
}

void AddProductDialog::save() {
  if (saving_ || !validate()) return;
  nlohmann::ordered_json product;
  product["name"] = std::string(name_.get_text());
  product["description"] = descriptionText();
  // The dereference relies on validate() having parsed this same text successfully.
  product["price"] = *parsePrice(price_.get_text());
  // Stays null for a product without a photo; runSave() replaces it with the uploaded address.
  product["imageUrl"] = nullptr;
  product["tags"] = parseTags(tags_.get_text());
  product["currency"] = "BRL";
  setSaving(true);
  // Not in the dialog's scope: a save that Cancel overtook still finishes,
  // without touching the dialog.
  async::detach(runSave(this, lifetime_.weak(), std::move(product), pickedImage_));
}

async::Task<void> AddProductDialog::runSave(AddProductDialog* self, async::LifetimeToken::Weak alive,
                                            nlohmann::ordered_json product,
                                            std::optional<std::filesystem::path> image) {
  // The token comes first, because self may no longer exist. The handle then covers a dialog that
  // still exists but has been closed.
  auto shown = [&] { return alive.alive() && self->handle_ && self->handle_->isOpen(); };
  if (image) {
    std::shared_ptr<services::StorageService> storage = sl().get<services::StorageService>();
    auto uploading = storage->uploadProductImage(*image);
    std::optional<std::string> url = co_await uploading;
    if (!shown()) co_return;
    // No address means the upload failed: the form becomes usable again and no product is created.
    if (!url) {
      self->setSaving(false);
      ui::SnackBar::show(*self, "Erro ao enviar a foto.", ui::colors::red);
      co_return;
    }
    product["imageUrl"] = *url;
  }
  std::shared_ptr<services::EcommerceService> shop = sl().get<services::EcommerceService>();
  // Carries the error out of the try block, so that success and failure both pass the same check
  // before the dialog is touched.
  std::string failure;
  try {
    auto adding = shop->addProduct(std::move(product));
    nlohmann::ordered_json created = co_await adding;
    (void)created;
  } catch (const services::ShopError& e) {
    failure = e.printed();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!shown()) co_return;
  if (failure.empty()) {
    self->handle_->close(true);
    co_return;
  }
  self->setSaving(false);
  ui::SnackBar::show(*self, "Erro ao salvar: " + failure, ui::colors::red);
}

}  // namespace quorlen::app
