/*
 * Type-erased core behind the typed templates of the header. Registrations sit in entries_, which
 * owns them, while creationOrder_ points into the same entries and lists those that hold an
 * object, oldest first. A look-up returns the held object or runs the creation callback, and reset
 * walks creationOrder_ backwards before it drops the entries.
 */
#include "app/core/locator/service_locator.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

namespace quorlen::app {

ServiceLocator::~ServiceLocator() { reset(); }

std::string ServiceLocator::nameOf(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  return name;
}

void ServiceLocator::add(const std::type_info& type, Kind kind, Creator create, std::shared_ptr<void> instance) {
  if (find(type)) throw std::logic_error("ServiceLocator: " + nameOf(type) + " is already registered");
  auto entry = std::make_unique<Entry>(Entry{std::type_index(type), kind, std::move(create), std::move(instance)});
  // A ready instance takes its place in the release order at registration; a lazy singleton gets
  // one in obtain.
  if (entry->instance) creationOrder_.push_back(entry.get());
  entries_.push_back(std::move(entry));
}

ServiceLocator::Entry* ServiceLocator::find(const std::type_info& type) {
  return const_cast<Entry*>(std::as_const(*this).find(type));
}

const ServiceLocator::Entry* ServiceLocator::find(const std::type_info& type) const {
  const std::type_index key(type);
  for (const auto& entry : entries_) {
    if (entry->type == key) return entry.get();
  }
  return nullptr;
}

std::shared_ptr<void> ServiceLocator::obtain(const std::type_info& type) {
  Entry* entry = find(type);
  if (!entry) throw NotRegistered("ServiceLocator: " + nameOf(type) + " is not registered");
  if (entry->instance) return entry->instance;
  // Still set only when the callback of this type has, directly or through other types, asked for
  // the same type again; the recursion would otherwise not end.
  if (entry->creating) {
    throw std::logic_error("ServiceLocator: " + nameOf(type) + " depends on itself through its creation callback");
  }
  // The callback may look up (and so register objects of) other types.
  entry->creating = true;
  std::shared_ptr<void> created;
  try {
    created = entry->create();
  } catch (...) {
    // Left set, it would make the next look-up report a dependency on itself.
    entry->creating = false;
    throw;
  }
  entry->creating = false;
  if (!created) throw std::logic_error("ServiceLocator: the creation callback of " + nameOf(type) + " gave nothing");
  if (entry->kind == Kind::LazySingleton) {
    entry->instance = created;
    creationOrder_.push_back(entry);
  }
  return created;
}

void ServiceLocator::reset() {
  // A destructor that looks something up finds the rest still in place.
  while (!creationOrder_.empty()) {
    Entry* newest = creationOrder_.back();
    creationOrder_.pop_back();
    // Empties the entry before the object's destructor can run.
    std::shared_ptr<void> released = std::move(newest->instance);
    released.reset();
  }
  entries_.clear();
}

ServiceLocator& sl() {
  static ServiceLocator locator;
  return locator;
}

}  // namespace quorlen::app
