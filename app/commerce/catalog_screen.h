#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/stack.h>
#include <nlohmann/json.hpp>

#include "platform/async/task.h"
#include "platform/async/task_scope.h"

namespace quorlen::app {

class ActivitySpinner;
class CatalogProductGrid;

// The learner's reward shop: the tenant's products in a grid per reward
// category, with the coin balance in the title bar. The products are read
// once, when the page is made; a card opens the checkout, and the balance
// badge is made again when the checkout closes.
class CatalogScreen : public Gtk::Box {
 public:
  CatalogScreen();
  ~CatalogScreen() override;

  enum class State { Loading, Failed, Empty, Products };
  State state() const { return state_; }
  // The reward categories shown, one page each, in their order.
  const std::vector<std::string>& categories() const { return categories_; }
  // A tab bar only for two or more categories.
  Gtk::Notebook* tabs() const { return tabs_; }
  // The page of one category (none before the products arrive).
  CatalogProductGrid* page(std::size_t index) const;
  Gtk::Label* pageEmptyLabel(std::size_t index) const;
  Gtk::Label& titleLabel() { return title_; }
  Gtk::Label& coinLabel() { return coins_; }
  Gtk::Label& messageLabel() { return message_; }
  Gtk::Button& backButton() { return back_; }

  // What a card's button runs.
  void openCheckout(const nlohmann::ordered_json& product);

 private:
  async::Task<void> loadProducts();
  async::Task<void> runCheckout(nlohmann::ordered_json product);
  void showProducts(std::vector<nlohmann::ordered_json> products);
  void showMessage(State state);
  void updateCoins();
  bool open() const;

  State state_ = State::Loading;
  // The pages' texts for an empty reply.
  std::vector<Gtk::Label*> emptyReply_;
  std::vector<std::string> categories_;
  Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button back_;
  Gtk::Label title_;
  Gtk::Box coinBadge_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Label coins_;
  Gtk::Stack body_;
  ActivitySpinner* spinner_ = nullptr;
  Gtk::Label message_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Notebook* tabs_ = nullptr;
  std::vector<Gtk::Widget*> pages_;
  std::vector<CatalogProductGrid*> grids_;
  std::vector<Gtk::Label*> pageEmpty_;
  // Last member: its tasks go before the widgets they touch.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
