#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace quorlen::ui {

class MissingPluginError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The services that the launcher's native plugins provide to the app module
// (file chooser, secure store, media player, URL launcher, …), looked up by
// interface type. Filled by the plugins before the app module's entry runs.
class PluginRegistry {
 public:
  explicit PluginRegistry(GtkWidget* view) : view_(view) {}

  template <typename Interface>
  void provide(std::shared_ptr<Interface> implementation) {
    services_[std::type_index(typeid(Interface))] = std::move(implementation);
  }

  template <typename Interface>
  std::shared_ptr<Interface> find() const {
    auto it = services_.find(std::type_index(typeid(Interface)));
    if (it == services_.end()) return nullptr;
    return std::static_pointer_cast<Interface>(it->second);
  }

  template <typename Interface>
  Interface& get() const {
    auto service = find<Interface>();
    if (!service) throw MissingPluginError(std::string("No plugin provides ") + typeid(Interface).name());
    return *service;
  }

  // Names of the plugins that obtained a registrar, in order.
  const std::vector<std::string>& pluginNames() const { return pluginNames_; }
  void notePlugin(std::string name) { pluginNames_.push_back(std::move(name)); }

  // The view the plugins serve (parent window for dialogs, GL surfaces).
  GtkWidget* view() const { return view_; }

 private:
  GtkWidget* view_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
  std::vector<std::string> pluginNames_;
};

}  // namespace quorlen::ui
