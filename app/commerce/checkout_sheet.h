#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>
#include <nlohmann/json.hpp>

#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/overlays/dialog_handle.h"
#include "platform/ui/theme/color.h"

namespace quorlen::app {

class ActivitySpinner;

// The bottom sheet that redeems one product for coins: quantity, total
// against the balance, and the confirm button. Confirming places one order,
// reloads the signed-in user (the backend took the coins), closes the sheet
// through `handle` and shows the success dialog for the kind of reward.
// While an order is on its way the sheet cannot be dismissed, so its outcome
// is always shown.
class CheckoutSheet : public Gtk::Box {
 public:
  explicit CheckoutSheet(nlohmann::ordered_json product, std::optional<ui::DialogHandle<bool>> handle = std::nullopt);
  ~CheckoutSheet() override;

  const nlohmann::ordered_json& product() const { return product_; }
  int quantity() const { return quantity_; }
  bool processing() const { return processing_; }
  // Quantity × the integer part of the price (0 without a numeric price).
  std::int64_t total() const;
  bool affordable() const;
  // Green accent when affordable, red accent otherwise.
  ui::Color balanceColour() const;

  Gtk::Label& nameLabel() { return name_; }
  Gtk::Label& unitPriceLabel() { return unitPrice_; }
  Gtk::Label& quantityLabel() { return quantityText_; }
  Gtk::Label& totalLabel() { return total_; }
  Gtk::Label& balanceLabel() { return balance_; }
  Gtk::Button& minusButton() { return minus_; }
  Gtk::Button& plusButton() { return plus_; }
  Gtk::Button& closeButton() { return close_; }
  Gtk::Button& confirmButton() { return confirm_; }
  Gtk::Label& confirmLabel() { return confirmText_; }

  // What the confirm button runs; does nothing while an order is on its way.
  void confirm();

 private:
  void refresh();
  void setProcessing(bool processing);
  bool open() const;
  async::Task<void> processCheckout(std::int64_t total);

  nlohmann::ordered_json product_;
  std::optional<ui::DialogHandle<bool>> handle_;
  std::optional<std::int64_t> unit_;
  int quantity_ = 1;
  bool processing_ = false;
  ui::Color primary_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label heading_;
  Gtk::Button close_;
  Gtk::Label name_;
  Gtk::Label unitPrice_;
  Gtk::Label quantityText_;
  Gtk::Button minus_;
  Gtk::Button plus_;
  Gtk::Label total_;
  Gtk::Label balance_;
  Gtk::Button confirm_;
  Gtk::Stack* confirmFace_ = nullptr;
  Gtk::Label confirmText_;
  ActivitySpinner* spinner_ = nullptr;
  // Restyled on every change of quantity or state.
  Glib::RefPtr<Gtk::CssProvider> balanceCss_ = Gtk::CssProvider::create();
  Glib::RefPtr<Gtk::CssProvider> confirmCss_ = Gtk::CssProvider::create();
  // Last member: its tasks go before the widgets they touch.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
