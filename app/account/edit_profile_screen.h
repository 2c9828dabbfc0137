#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include "app/core/controls/activity_spinner.h"
#include "app/core/controls/app_network_image.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class AppLocalizations;

// The signed-in user's profile editor: picture, full name, user name, new
// password and bio; the e-mail and the company are shown only. Filled once,
// when built, from the signed-in user. Closes with true after a successful
// save and with no result by its cross.
//
// A new picture is uploaded at once but becomes the profile's only with the
// next save. A save, once sent, runs to its end even when the page is closed
// meanwhile (the hub stores the new user); the page then shows nothing.
class EditProfileScreen : public Gtk::Box {
 public:
  EditProfileScreen();
  ~EditProfileScreen() override;

  Gtk::Button& closeButton() { return close_; }
  Gtk::Label& titleLabel() { return title_; }
  Gtk::Button& saveButton() { return save_; }
  Gtk::Button& avatarButton() { return avatar_; }
  AppNetworkImage& avatarImage() { return *avatarImage_; }
  Gtk::Entry& fullNameEntry() { return fullName_; }
  Gtk::Entry& usernameEntry() { return username_; }
  Gtk::Entry& emailEntry() { return email_; }
  Gtk::Entry& passwordEntry() { return password_; }
  Gtk::TextView& bioView() { return bio_; }
  Gtk::Label& companyLabel() { return company_; }
  Gtk::Widget& savingCover() { return cover_; }

  bool isSaving() const { return saving_; }
  // The picture shown, and sent with the next save.
  const std::optional<std::string>& profilePictureUrl() const { return profilePictureUrl_; }

  // What a tap on the avatar and on the save button run.
  void pickImage();
  void saveProfile();

 private:
  void fillFromSignedInUser();
  std::unique_ptr<Gtk::Widget> buildAppBar(ui::Rebuilder& rebuilder);
  Gtk::Widget& buildForm();
  Gtk::Widget& buildAvatar();
  void showAvatar();
  void addField(Gtk::Box& form, Gtk::Label& caption, Gtk::Widget& field, const char* text);
  void setSaving(bool saving);
  async::Task<void> runPickImage();
  void finishSave(std::optional<std::string> error);
  const AppLocalizations& texts() const;
  bool isOpen() const;

  std::optional<std::string> profilePictureUrl_;
  std::string companyName_;
  bool saving_ = false;
  bool picking_ = false;

  Gtk::Button close_;
  Gtk::Image closeIcon_;
  Gtk::Label title_;
  Gtk::Button save_;
  ui::Rebuilder appBar_;

  Gtk::Overlay body_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Button avatar_;
  Gtk::Overlay avatarFrame_;
  std::unique_ptr<AppNetworkImage> avatarImage_;
  Gtk::EventBox cameraBadge_;
  Gtk::Image cameraIcon_;
  Gtk::Label personalCaption_;
  Gtk::Label fullNameCaption_;
  Gtk::Entry fullName_;
  Gtk::Label usernameCaption_;
  Gtk::Entry username_;
  Gtk::Label emailCaption_;
  Gtk::Entry email_;
  Gtk::Label passwordCaption_;
  Gtk::Entry password_;
  Gtk::Label bioCaption_;
  Gtk::ScrolledWindow bioScroller_;
  Gtk::TextView bio_;
  Gtk::Label companyCaption_;
  Gtk::Box companyBox_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Image companyIcon_;
  Gtk::Label company_;

  Gtk::EventBox cover_;
  ActivitySpinner spinner_{36};

  async::LifetimeToken lifetime_;
  // Last member: its tasks go before the widgets they touch.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
