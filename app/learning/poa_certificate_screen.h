#pragma once

#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "app/core/models/iso_date_time.h"
#include "app/learning/qr_code.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/theme/color.h"

namespace quorlen::app {

// One of the learner's certificates as a framed document: holder, training,
// date, organisation and verification hash, a QR code of the public
// validation address drawn here, the link to that address and the download of
// the stored PDF. Its texts are fixed Portuguese.
class PoaCertificateScreen : public Gtk::Box {
 public:
  PoaCertificateScreen(bool isCompliance, std::string tagName, std::string certificateHash, DateTime issueDate,
                       std::optional<std::string> certificateId);

  // The validation origin of the settings + "/api/b2b/compliance/validate/"
  // + the hash as one encoded path segment.
  static std::string validationAddress(const std::string& certificateHash);

  bool isCompliance() const { return isCompliance_; }
  const std::string& tagName() const { return tagName_; }
  const std::string& certificateHash() const { return certificateHash_; }
  const DateTime& issueDate() const { return issueDate_; }
  const std::optional<std::string>& certificateId() const { return certificateId_; }

  Gtk::Button& closeButton() { return *closeButton_; }
  Gtk::Button& downloadButton() { return *downloadButton_; }
  Gtk::Button& validationLink() { return *validationLink_; }
  // The white tile with the drawn code, or the icon when none could be made.
  Gtk::Widget& qrTile() { return *qrTile_; }
  const std::optional<QrCode>& qrCode() const { return qrCode_; }

 private:
  struct DownloadEnd;

  Gtk::Widget* buildCard();
  Gtk::Widget* buildQrTile();
  void openValidationPage();
  async::Task<void> downloadPdf();
  // Asks where to save `bytes` and writes them there, page or no page;
  // speaks only while `alive` holds.
  static async::Task<void> savePdf(PoaCertificateScreen* page, async::LifetimeToken::Weak alive, std::string bytes,
                                   std::string suggestedName);
  // Shows a snack bar only while the page is on its navigator's stack.
  void say(std::string text, std::optional<ui::Color> background);

  bool isCompliance_;
  std::string tagName_;
  std::string certificateHash_;
  DateTime issueDate_;
  std::optional<std::string> certificateId_;
  std::optional<QrCode> qrCode_;

  Gtk::Button* closeButton_ = nullptr;
  Gtk::Button* downloadButton_ = nullptr;
  bool downloading_ = false;
  Gtk::Button* validationLink_ = nullptr;
  Gtk::Widget* qrTile_ = nullptr;

  async::LifetimeToken lifetime_;
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
