#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>

#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/overlays/dialog_handle.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

// The help and support page: the help-centre note and three entries. The SSO
// and LRS entries read their help page in the active language (else English,
// else an error page) and show it in a bottom sheet; the about entry shows
// the logo and the about text in a dialog. A page read or a logo still loading
// when the page closes shows nothing.
class HelpSupportScreen : public Gtk::Box {
 public:
  HelpSupportScreen();
  ~HelpSupportScreen() override;

  Gtk::Button& backButton() { return back_; }
  Gtk::Button& ssoButton() { return sso_; }
  Gtk::Button& lrsButton() { return lrs_; }
  Gtk::Button& aboutButton() { return about_; }

  // What a tap on the entries runs.
  void showHelpModal(std::string key, std::string title);
  void showAbout();

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder);
  void setUpEntry(Gtk::Button& button, const char* icon, const std::string& title);
  async::Task<void> runHelpModal(std::string key, std::string title, std::string languageCode);
  async::Task<void> runAbout();
  // Clears modalOpen_ however the modal's task ends.
  class ModalOpen {
   public:
    explicit ModalOpen(HelpSupportScreen* page) : page(page) {}
    ModalOpen(const ModalOpen&) = delete;
    ModalOpen& operator=(const ModalOpen&) = delete;
    ~ModalOpen();

   private:
    HelpSupportScreen* page;
  };
  bool modalOpen_ = false;
  std::unique_ptr<Gtk::Widget> buildHelpSheet(const std::string& title, const std::string& markdown, int height,
                                              ui::DialogHandle<bool> handle);
  std::unique_ptr<Gtk::Widget> buildAbout(const std::string& logo, ui::DialogHandle<bool> handle);
  bool isOpen() const;

  Gtk::Button back_;
  Gtk::Image backIcon_;
  Gtk::Button sso_;
  Gtk::Button lrs_;
  Gtk::Button about_;
  ui::Rebuilder body_;

  // Modals this page opened; they close with it.
  std::optional<ui::DialogHandle<bool>> sheet_;
  std::optional<ui::DialogHandle<bool>> aboutDialog_;
  // Last member: a read still pending when the page goes is dropped first.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
