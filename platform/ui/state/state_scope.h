#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace Gtk {
class Widget;
}

namespace quorlen::ui {

// The app-wide set of state holders. Each type is registered once with a
// factory and created on first use; later look-ups return the same
// instance. Holders are disposed (dispose() when the type has one) and
// released in reverse creation order, so a holder created from another's
// factory goes before the one it depends on.
//
// The scope itself has no widgets; screens reach it through the widget
// tree once it is attached to the root (see of()).
class StateScope {
 public:
  class NotFound : public std::logic_error {
   public:
    using std::logic_error::logic_error;
  };

  StateScope();
  ~StateScope();
  StateScope(const StateScope&) = delete;
  StateScope& operator=(const StateScope&) = delete;

  template <typename T>
  void registerFactory(std::function<std::shared_ptr<T>()> factory) {
    auto create = [factory = std::move(factory)]() -> std::shared_ptr<void> { return factory(); };
    std::function<void(void*)> dispose;
    if constexpr (requires(T & t) { t.dispose(); }) dispose = [](void* p) { static_cast<T*>(p)->dispose(); };
    add(typeid(T), std::move(create), std::move(dispose));
  }

  // Creates the holder on first use. Throws NotFound without a factory.
  template <typename T>
  T& get() {
    return *getShared<T>();
  }
  template <typename T>
  std::shared_ptr<T> getShared() {
    return std::static_pointer_cast<T>(obtain(typeid(T), true));
  }
  // nullptr when no factory is registered for T.
  template <typename T>
  T* find() {
    return static_cast<T*>(obtain(typeid(T), false).get());
  }
  template <typename T>
  bool isRegistered() const {
    return entryFor(typeid(T)) != nullptr;
  }
  template <typename T>
  bool isCreated() const {
    const Entry* e = entryFor(typeid(T));
    return e && e->instance;
  }
  size_t createdCount() const { return creationOrder_.size(); }

  // Disposes and releases every created holder, newest first. Factories
  // stay registered.
  void disposeAll();

  // Makes the scope findable from `host` and everything below it (dialogs
  // and transient windows included) until the scope or the host goes.
  void attach(Gtk::Widget& host);
  static StateScope* of(const Gtk::Widget& widget);

  // Throws NotFound when no scope is above `widget` or T is not registered.
  template <typename T>
  static T& read(const Gtk::Widget& widget) {
    StateScope* scope = of(widget);
    if (!scope) throw NotFound(std::string("no state scope above the widget looking for ") + typeid(T).name());
    return scope->get<T>();
  }
  // A share in the holder above `widget`, for a write the user started that
  // must finish even when the page goes; nullptr when there is none.
  template <typename T>
  static std::shared_ptr<T> maybeShare(const Gtk::Widget& widget) {
    StateScope* scope = of(widget);
    return scope && scope->isRegistered<T>() ? scope->getShared<T>() : nullptr;
  }
  // nullptr instead of throwing.
  template <typename T>
  static T* maybeRead(const Gtk::Widget& widget) {
    StateScope* scope = of(widget);
    return scope ? scope->find<T>() : nullptr;
  }

 private:
  struct Entry {
    std::type_index type;
    std::function<std::shared_ptr<void>()> create;
    std::function<void(void*)> dispose;
    std::shared_ptr<void> instance;
    bool creating = false;
  };
  struct Attachments;

  void add(const std::type_info& type, std::function<std::shared_ptr<void>()> create,
           std::function<void(void*)> dispose);
  std::shared_ptr<void> obtain(const std::type_info& type, bool required);
  Entry* entryFor(const std::type_info& type);
  const Entry* entryFor(const std::type_info& type) const;

  std::vector<std::unique_ptr<Entry>> entries_;  // registration order
  std::vector<Entry*> creationOrder_;
  bool disposing_ = false;
  std::unique_ptr<Attachments> attachments_;
};

}  // namespace quorlen::ui
