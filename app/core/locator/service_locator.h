#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace quorlen::app {

// The app-wide registry of services, keyed by type. A type is registered
// once, as a ready instance, a lazy singleton (created by its first look-up
// and kept) or a factory (a new object at every look-up). Creation callbacks
// run inside the look-up that needs them and may look up other types.
//
// Used from the UI loop only. Objects the locator keeps are released in
// reverse creation order, so a service goes before the ones it was built
// from.
class ServiceLocator {
 public:
  class NotRegistered : public std::logic_error {
   public:
    using std::logic_error::logic_error;
  };

  ServiceLocator() = default;
  ~ServiceLocator();
  ServiceLocator(const ServiceLocator&) = delete;
  ServiceLocator& operator=(const ServiceLocator&) = delete;

  // Registering a type twice is a logic_error.
  template <typename T>
  void registerInstance(std::shared_ptr<T> instance) {
    if (!instance) throw std::invalid_argument("ServiceLocator: no instance given for " + nameOf(typeid(T)));
    add(typeid(T), Kind::Instance, nullptr, std::move(instance));
  }
  template <typename T>
  void registerLazySingleton(std::function<std::shared_ptr<T>()> create) {
    add(typeid(T), Kind::LazySingleton, erase(std::move(create)), nullptr);
  }
  template <typename T>
  void registerFactory(std::function<std::shared_ptr<T>()> create) {
    add(typeid(T), Kind::Factory, erase(std::move(create)), nullptr);
  }

  // Throws NotRegistered for a type never registered. A creation callback
  // that fails leaves nothing behind; the next look-up tries again.
  template <typename T>
  std::shared_ptr<T> get() {
    return std::static_pointer_cast<T>(obtain(typeid(T)));
  }
  template <typename T>
  bool isRegistered() const {
    return find(typeid(T)) != nullptr;
  }
  // Whether the locator holds an object of T (instances always; lazy
  // singletons once looked up; factories never).
  template <typename T>
  bool isCreated() const {
    const Entry* entry = find(typeid(T));
    return entry && entry->instance;
  }
  size_t createdCount() const { return creationOrder_.size(); }
  size_t registeredCount() const { return entries_.size(); }

  // Releases every object (newest first) and forgets every registration.
  void reset();

  // "quorlen::services::AuthService" for messages.
  static std::string nameOf(const std::type_info& type);

 private:
  enum class Kind { Instance, LazySingleton, Factory };
  using Creator = std::function<std::shared_ptr<void>()>;
  struct Entry {
    std::type_index type;
    Kind kind;
    Creator create;
    std::shared_ptr<void> instance;
    bool creating = false;
  };

  template <typename T>
  static Creator erase(std::function<std::shared_ptr<T>()> create) {
    if (!create) throw std::invalid_argument("ServiceLocator: no creation callback for " + nameOf(typeid(T)));
    return [create = std::move(create)]() -> std::shared_ptr<void> { return create(); };
  }

  void add(const std::type_info& type, Kind kind, Creator create, std::shared_ptr<void> instance);
  std::shared_ptr<void> obtain(const std::type_info& type);
  Entry* find(const std::type_info& type);
  const Entry* find(const std::type_info& type) const;

  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<Entry*> creationOrder_;
};

// The one locator of the app module.
ServiceLocator& sl();

}  // namespace quorlen::app
