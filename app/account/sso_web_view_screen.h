#pragma once

#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <nlohmann/json.hpp>
#include "app/core/controls/activity_spinner.h"

#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/overlays/dialog_box.h"

namespace quorlen::app {

// The corporate portal page the sign-in page opens for companies with SSO:
// a browser-like frame around a card that names the organisation and the
// account, and one button that completes the sign-in through the backend.
// Pops {"token", "user"} on success and nothing when closed.
class SsoWebViewScreen : public Gtk::Box {
 public:
  SsoWebViewScreen(std::string entryPoint, std::string companyId, std::string email, std::string appName);
  ~SsoWebViewScreen() override;

  Gtk::Button& closeButton() { return close_; }
  Gtk::Button& refreshButton() { return refresh_; }
  Gtk::Button& authenticateButton() { return authenticate_; }
  Gtk::Label& errorLabel() { return error_; }
  Gtk::Label& addressLabel() { return address_; }
  bool loading() const { return loading_; }

 private:
  Gtk::Widget& buildBrowserChrome();
  // A managed row: `label` on the left, `value` (shown as plain text) on
  // the right.
  Gtk::Widget* buildInfoTile(const char* label, const std::string& value);
  async::Task<void> authenticate();
  void update();
  bool isOpen() const;
  void closeWith(nlohmann::json result);

  std::string entryPoint_;
  std::string companyId_;
  std::string email_;
  std::string appName_;
  bool loading_ = false;
  std::optional<std::string> errorText_;

  Gtk::Box chrome_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button close_;
  Gtk::Image closeIcon_;
  Gtk::Box addressBar_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Image lock_;
  Gtk::Label address_;
  Gtk::Button refresh_;
  Gtk::Image refreshIcon_;
  Gtk::Separator divider_{Gtk::ORIENTATION_HORIZONTAL};

  Gtk::ScrolledWindow scroller_;
  Gtk::Box centre_{Gtk::ORIENTATION_VERTICAL};
  // 420 wide while the window has room, narrower on a phone.
  ui::DialogBox card_{Gtk::ORIENTATION_VERTICAL, 12, 420};
  Gtk::Image shield_;
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Label error_;
  ActivitySpinner spinner_;
  Gtk::Button authenticate_;
  Gtk::Label note_;

  // Last member: its tasks go before the widgets they touch.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
