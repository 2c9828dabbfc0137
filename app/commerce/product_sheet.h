#pragma once

#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace quorlen::app {

// The quick-buy sheet of a video's product, shown inside a bottom sheet:
// the product's name (and its id, when known).
class ProductSheet : public Gtk::Box {
 public:
  ProductSheet(std::string productName, std::optional<std::string> productId);

  const std::string& productName() const { return productName_; }
  const std::optional<std::string>& productId() const { return productId_; }
  Gtk::Label& nameLabel() { return name_; }

 private:
  std::string productName_;
  std::optional<std::string> productId_;
  Gtk::Label name_;
  Gtk::Label id_;
};

}  // namespace quorlen::app
