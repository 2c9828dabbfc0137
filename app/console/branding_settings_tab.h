#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"

namespace quorlen::app {

class ColorWheelPicker;

// The tenant's display name, accent colour, allowed tags and logos, beside a
// phone-shaped preview that follows every edit. Starts from the session's
// configuration once; saves through the console state. Portuguese only.
class BrandingSettingsTab : public Gtk::Box {
 public:
  static constexpr int kSideBySideWidth = 1000;
  static const std::vector<std::string>& suggestedColors();
  static const std::vector<std::string>& availableTags();
  // "image/svg+xml", "image/jpeg" or "image/png", by the lower-cased last extension.
  static std::string contentTypeOf(const std::string& fileName);

  BrandingSettingsTab();
  ~BrandingSettingsTab() override;

  const std::string& selectedHex() const { return selectedHex_; }
  double selectedHue() const { return selectedHue_; }
  const std::vector<std::string>& selectedTags() const { return selectedTags_; }
  const std::optional<std::string>& logoUrl(bool light) const { return light ? logoLight_ : logoDark_; }
  bool uploading(bool light) const { return light ? uploadingLight_ : uploadingDark_; }
  // The colour everything is drawn in: the accepted code, or the fallback while it does not parse.
  std::string drawnHex() const;
  bool sideBySide() const { return sideBySide_; }

  Gtk::Entry& nameField() { return name_; }
  Gtk::Entry& hexField() { return hex_; }
  Gtk::Label& nameError() { return nameError_; }
  Gtk::Label& contrastWarning() { return contrast_; }
  Gtk::Label& previewName() { return previewName_; }
  // The dark-mode logo in the preview's bar, while one is set.
  Gtk::Widget* previewLogo() const { return previewLogoImage_; }
  Gtk::Box& previewBar() { return previewBar_; }
  Gtk::Label& nameCounter() { return nameCounter_; }
  std::vector<std::string> previewPills() const;
  ColorWheelPicker& wheel() { return *wheel_; }
  Gtk::Button& swatch(size_t index) { return *swatches_[index]; }
  Gtk::ToggleButton& chip(size_t index) { return *chips_[index]; }
  Gtk::Button& logoSlot(bool light) { return light ? lightSlot_ : darkSlot_; }
  Gtk::Button& saveButton() { return save_; }
  Gtk::Box& preview() { return phone_; }

  // Takes a typed or suggested code; nothing changes unless it is accepted.
  void updateColorFromHex(const std::string& code);
  void updateColorFromHue(double hue);

 private:
  void showColor();
  void showPreview();
  void showPreviewIdentity();
  void showSlots();
  void layoutFor(int windowWidth);
  async::Task<void> pickAndUploadLogo(bool light);
  void save();
  void tint(Gtk::Widget& widget, const std::string& css);

  std::string selectedHex_;
  double selectedHue_ = 280;
  std::vector<std::string> selectedTags_;
  std::optional<std::string> logoLight_;
  std::optional<std::string> logoDark_;
  bool uploadingLight_ = false;
  bool uploadingDark_ = false;
  bool sideBySide_ = false;
  bool settingChips_ = false;

  Gtk::ScrolledWindow scroller_;
  Gtk::Box layout_{Gtk::ORIENTATION_VERTICAL, 48};
  Gtk::Box form_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Entry name_;
  Gtk::Label nameCounter_;
  Gtk::Label nameError_;
  Gtk::Button lightSlot_;
  Gtk::Button darkSlot_;
  ColorWheelPicker* wheel_ = nullptr;
  Gtk::Label hexPrefix_;
  Gtk::Entry hex_;
  Gtk::Label contrast_;
  std::vector<Gtk::Button*> swatches_;
  std::vector<Gtk::ToggleButton*> chips_;
  std::vector<Gtk::Image*> chipChecks_;
  Gtk::Button save_;
  Gtk::Box phone_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Box previewBar_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label previewName_;
  Gtk::Box previewLogo_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Widget* previewLogoImage_ = nullptr;
  std::optional<std::string> previewLogoUrl_;
  sigc::connection previewLogoLoaded_;
  Gtk::Box pills_{Gtk::ORIENTATION_HORIZONTAL, 6};
  std::vector<Gtk::Widget*> tinted_;
  std::map<Gtk::Widget*, Glib::RefPtr<Gtk::CssProvider>> tints_;

  async::TaskScope tasks_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
