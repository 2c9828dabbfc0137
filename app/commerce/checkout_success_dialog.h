#pragma once

#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <nlohmann/json.hpp>

#include "platform/async/task_scope.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

// What a placed order tells the learner, by the kind of reward: a donation,
// a benefit awaiting approval, a digital voucher (with its code, PIN and
// activation button when the order carries them) or a shipped item. "OK" is
// the only way out.
class CheckoutSuccessDialog : public Gtk::Box {
 public:
  enum class Kind { Esg, Corporate, Digital, Physical };

  CheckoutSuccessDialog(const nlohmann::ordered_json& product, const nlohmann::ordered_json& order,
                        ui::DialogHandle<bool> handle);
  ~CheckoutSuccessDialog() override;

  // The category decides first ("retail" when absent); within retail the
  // type tells a digital voucher from a physical item.
  static Kind kindOf(const nlohmann::ordered_json& product);

  Kind kind() const { return kind_; }
  Gtk::Label& titleLabel() { return title_; }
  // The icon turns inside its frame while the frame zooms in.
  Gtk::Label& iconLabel() { return icon_; }
  Gtk::Box& iconFrame() { return iconFrame_; }
  Gtk::Label& messageLabel() { return message_; }
  // Only for a digital voucher with a code.
  Gtk::Label* codeLabel() const { return code_; }
  Gtk::Label* pinLabel() const { return pin_; }
  Gtk::Button* copyButton() const { return copy_; }
  Gtk::Button* activateButton() const { return activate_; }
  Gtk::Button& okButton() { return ok_; }

 private:
  void copyCode();
  void openActivation();

  Kind kind_;
  std::string code_text_;
  std::string activation_;
  ui::DialogHandle<bool> handle_;
  Gtk::Box iconFrame_;
  Gtk::Label icon_;
  Gtk::Label title_;
  Gtk::Label message_;
  Gtk::Label* code_ = nullptr;
  Gtk::Label* pin_ = nullptr;
  Gtk::Button* copy_ = nullptr;
  Gtk::Button* activate_ = nullptr;
  Gtk::Button ok_;
  // Last member: its tasks go before the widgets they touch.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
