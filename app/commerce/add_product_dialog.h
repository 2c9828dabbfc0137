#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/textview.h>
#include <nlohmann/json.hpp>

#include "app/core/controls/hinted_text_view.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/overlays/dialog_box.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

// Puts a new product into the tenant's shop: an optional photo, name,
// description, price in reais and comma-separated tags. The form is checked
// only on save; the photo is uploaded first (a failed upload stops the save),
// then the product is created, and the dialog closes with true. A failure
// keeps everything typed and picked. Cancel closes at any time; a save still
// running then touches nothing.
class AddProductDialog : public ui::DialogBox {
 public:
  AddProductDialog();
  ~AddProductDialog() override;

  // Shows the dialog above `context`: true once a product was saved, none when it was closed
  // any other way.
  static async::Task<std::optional<bool>> show(const Gtk::Widget& context);

  // Closes the dialog it is shown in with `result`.
  void finish(bool result);

  // Tags as typed, split at ",", trimmed, "#" removed, empties dropped;
  // order and repeats kept.
  static std::vector<std::string> parseTags(const std::string& text);
  // The price with "," read as ".": a finite number of at least 0, surrounding
  // blanks allowed; none for anything else.
  static std::optional<double> parsePrice(const std::string& text);

  Gtk::Entry& nameField() { return name_; }
  Gtk::TextView& descriptionField() { return description_; }
  Gtk::Entry& priceField() { return price_; }
  Gtk::Entry& tagsField() { return tags_; }
  Gtk::Button& photoButton() { return photo_; }
  Gtk::Button& saveButton() { return save_; }
  Gtk::Button& cancelButton() { return cancel_; }
  // The messages under the four fields, in order; "" where none shows.
  std::vector<std::string> fieldErrors() const;
  const std::optional<std::filesystem::path>& pickedImage() const { return pickedImage_; }
  bool saving() const { return saving_; }
  // The preview decoded at the photo area's size, once ready.
  Glib::RefPtr<Gdk::Pixbuf> preview() const { return previewPixbuf_; }

  static constexpr int kPhotoWidth = 400;
  static constexpr int kPhotoHeight = 120;

 private:
  // The texts that follow the active language.
  void applyLanguage();
  Gtk::Widget* field(const std::string& label, Gtk::Widget& input, Gtk::Label& error);
  void setSaving(bool saving);
  void pickImage();
  void save();
  bool validate();
  std::string descriptionText() const;
  static async::Task<void> runPick(AddProductDialog* self, async::LifetimeToken::Weak alive);
  static async::Task<void> runSave(AddProductDialog* self, async::LifetimeToken::Weak alive,
                                   nlohmann::ordered_json product, std::optional<std::filesystem::path> image);

  std::optional<ui::DialogHandle<bool>> handle_;
  Gtk::Entry name_;
  HintedTextView description_;
  Gtk::Entry price_;
  Gtk::Entry tags_;
  Gtk::Label nameError_;
  Gtk::Label descriptionError_;
  Gtk::Label priceError_;
  Gtk::Label tagsError_;
  Gtk::Button photo_;
  Gtk::Stack photoStack_;
  Gtk::Image previewImage_;
  Gtk::Label photoPrompt_;
  Gtk::Button save_;
  Gtk::Stack saveStack_;
  Gtk::Label saveText_;
  Gtk::Spinner saveSpinner_;
  Gtk::Button cancel_;
  std::optional<std::filesystem::path> pickedImage_;
  Glib::RefPtr<Gdk::Pixbuf> previewPixbuf_;
  bool saving_ = false;
  bool picking_ = false;
  async::LifetimeToken lifetime_;
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
