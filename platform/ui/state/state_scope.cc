/*
 * Stores one type-erased entry per registered type, found by linear search, and builds its holder
 * lazily in obtain(). A holder is recorded in creationOrder_ once its factory has returned, so one
 * requested from inside another's factory is recorded first. Walking that list backwards is what
 * lets disposeAll() take dependents before what they depend on.
 */
#include "platform/ui/state/state_scope.h"

#include <gtkmm/widget.h>

#include "platform/async/error_hook.h"
#include "platform/ui/widgets/widget_tree.h"

namespace quorlen::ui {
namespace {
constexpr const char* kScopeKey = "quorlen-state-scope";
}

struct StateScope::Attachments {
  std::vector<std::unique_ptr<WidgetTree::Attachment>> list;
};

StateScope::StateScope() : attachments_(std::make_unique<Attachments>()) {}

StateScope::~StateScope() {
  // Detach first: nothing may find a half-destroyed scope.
  attachments_.reset();
  disposeAll();
}

void StateScope::add(const std::type_info& type, std::function<std::shared_ptr<void>()> create,
                     std::function<void(void*)> dispose) {
  if (!create) throw std::invalid_argument(std::string("empty state factory for ") + type.name());
  if (entryFor(type)) throw std::logic_error(std::string("state holder registered twice: ") + type.name());
  // Entries are held by pointer because creationOrder_ keeps raw Entry pointers, which must
  // survive growth of this vector.
  entries_.push_back(std::make_unique<Entry>(Entry{type, std::move(create), std::move(dispose), nullptr}));
}

StateScope::Entry* StateScope::entryFor(const std::type_info& type) {
  for (auto& e : entries_) {
    if (e->type == type) return e.get();
  }
  return nullptr;
}

const StateScope::Entry* StateScope::entryFor(const std::type_info& type) const {
  return const_cast<StateScope*>(this)->entryFor(type);
}

std::shared_ptr<void> StateScope::obtain(const std::type_info& type, bool required) {
  Entry* e = entryFor(type);
  if (!e) {
    if (required) throw NotFound(std::string("no state holder registered for ") + type.name());
    return nullptr;
  }
  if (e->instance) return e->instance;
  // Holders that still exist are served above during disposal; only creating a new one is refused.
  if (disposing_) throw std::logic_error(std::string("state holder requested while disposing: ") + type.name());
  // If A's factory asks for B and B's factory asks for A, the second request for A lands here
  // instead of recursing without end.
  if (e->creating) throw std::logic_error(std::string("state holder factories depend on each other: ") + type.name());
  e->creating = true;
  std::shared_ptr<void> created;
  try {
    created = e->create();
  } catch (...) {
    // Clearing the flag lets a later request run the factory again after a failure.
    e->creating = false;
    throw;
  }
  e->creating = false;
  if (!created) throw std::logic_error(std::string("state factory returned nothing for ") + type.name());
  e->instance = created;
  creationOrder_.push_back(e);
  return created;
}

void StateScope::disposeAll() {
  disposing_ = true;
  while (!creationOrder_.empty()) {
    Entry* e = creationOrder_.back();
    // The entry leaves the list before its callback runs, but the instance is released only
    // afterwards, so it is alive throughout its own dispose.
    creationOrder_.pop_back();
    if (e->dispose) async::guardCallback("state dispose", [&] { e->dispose(e->instance.get()); });
    e->instance.reset();
  }
  disposing_ = false;
}

void StateScope::attach(Gtk::Widget& host) {
  attachments_->list.push_back(std::make_unique<WidgetTree::Attachment>(host, kScopeKey, this));
}

StateScope* StateScope::of(const Gtk::Widget& widget) {
  return static_cast<StateScope*>(WidgetTree::find(widget, kScopeKey));
}

}  // namespace quorlen::ui
