#include "tests/e2e/accessibility_tree.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

// libatspi keeps the pending D-Bus call of a question whose answer came
// after its own wait had ended (a busy program under AddressSanitizer): a
// leak of the client library in this test process only, not of the program.
extern "C" const char* __lsan_default_suppressions() { return "leak:dbind_send_and_allow_reentry\n"; }

namespace quorlen::test {
namespace {

using namespace std::chrono_literals;

std::string takeText(gchar* text) {
  std::string value = text ? text : "";
  g_free(text);
  return value;
}

void check(GError* error, const char* what) {
  if (!error) return;
  std::string message = std::string(what) + ": " + error->message;
  g_error_free(error);
  throw std::runtime_error(message);
}

// Sources of the events received, read once the bus is quiet: libatspi does
// not take calls made from inside its own event dispatch.
std::vector<AccessibilityTree::Node>& eventSources() {
  static std::vector<AccessibilityTree::Node> sources;
  return sources;
}

std::optional<AccessibilityTree::Entry> describe(AtspiAccessible* node);

// libatspi answers signals of the bus on the default main context.
void pumpAndWait() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  // Reads what a screen reader reads of each node an event names.
  auto sources = std::move(eventSources());
  eventSources().clear();
  for (const auto& source : sources) describe(source.get());
  std::this_thread::sleep_for(50ms);
}

// nullopt when the node left the tree meanwhile.
std::optional<AccessibilityTree::Entry> describe(AtspiAccessible* node) {
  AccessibilityTree::Entry entry;
  GError* error = nullptr;
  entry.role = atspi_accessible_get_role(node, &error);
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  // Failing, it still hands back an empty name to free.
  entry.name = takeText(atspi_accessible_get_name(node, &error));
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  AtspiStateSet* states = atspi_accessible_get_state_set(node);
  entry.visible = states && atspi_state_set_contains(states, ATSPI_STATE_VISIBLE);
  entry.showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
  entry.defunct = states && atspi_state_set_contains(states, ATSPI_STATE_DEFUNCT);
  if (states) g_object_unref(states);
  return entry;
}

// Depth first; `visit` returns false to stop. A page may change while the
// tree is walked: a node that is gone meanwhile is passed over.
bool visitBelow(AtspiAccessible* node, const std::function<bool(AtspiAccessible*)>& visit) {
  GError* error = nullptr;
  const int count = atspi_accessible_get_child_count(node, &error);
  if (error) {
    g_error_free(error);
    return true;
  }
  for (int i = 0; i < count; ++i) {
    AccessibilityTree::Node child(atspi_accessible_get_child_at_index(node, i, &error));
    if (error) {
      g_clear_error(&error);
      continue;
    }
    if (!child) continue;
    if (!visit(child.get())) return false;
    if (!visitBelow(child.get(), visit)) return false;
  }
  return true;
}

// The kinds of events a screen reader follows.
constexpr const char* kEvents[] = {"object:", "window:", "focus:"};

// The event is the listener's to free.
void onEvent(const AtspiEvent* event) {
  // A node read once per quiet moment, as a reader does: a page change sends
  // a burst of events, many about the same nodes, and reading each event on
  // a busy machine took longer than the waits' deadlines.
  auto& sources = eventSources();
  const bool queued = std::any_of(sources.begin(), sources.end(),
                                  [&](const AccessibilityTree::Node& node) { return node.get() == event->source; });
  if (event->source && !queued) sources.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(event->source)));
  g_boxed_free(ATSPI_TYPE_EVENT, const_cast<AtspiEvent*>(event));
}

}  // namespace

void AccessibilityTree::Deregister::operator()(AtspiEventListener* listener) const {
  for (const char* kind : kEvents) atspi_event_listener_deregister(listener, kind, nullptr);
  g_object_unref(listener);
}

std::optional<AccessibilityTree> AccessibilityTree::ofProcess(pid_t pid, std::chrono::milliseconds timeout) {
  atspi_init();
  // The library gives up on a call after 800 ms by default: a program busy on
  // a loaded machine would read as an empty window. A screen reader waits.
  atspi_set_timeout(30000, 30000);
  Listener listener(atspi_event_listener_new_simple(&onEvent, nullptr));
  for (const char* kind : kEvents) {
    GError* error = nullptr;
    atspi_event_listener_register(listener.get(), kind, &error);
    check(error, "event listener");
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    Node desktop(atspi_get_desktop(0));
    GError* error = nullptr;
    const int count = desktop ? atspi_accessible_get_child_count(desktop.get(), &error) : 0;
    g_clear_error(&error);
    for (int i = 0; i < count; ++i) {
      Node app(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
      g_clear_error(&error);
      if (!app) continue;
      const guint owner = atspi_accessible_get_process_id(app.get(), &error);
      g_clear_error(&error);
      if (owner == static_cast<guint>(pid)) return AccessibilityTree(std::move(app), std::move(listener));
    }
    pumpAndWait();
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

std::optional<AccessibilityTree::Entry> AccessibilityTree::entryOf(AtspiAccessible* node) { return describe(node); }

std::vector<AccessibilityTree::Entry> AccessibilityTree::readAloud() const {
  // libatspi keeps what the program sent with its events; a screen reader
  // asks again, and so does this.
  atspi_accessible_set_cache_mask(application_.get(), ATSPI_CACHE_NONE);
  atspi_accessible_clear_cache(application_.get());
  std::vector<Entry> entries;
  std::function<void(AtspiAccessible*)> readChildren = [&](AtspiAccessible* node) {
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(node, &error);
    if (error) {
      g_error_free(error);
      return;
    }
    for (int i = 0; i < count; ++i) {
      Node child(atspi_accessible_get_child_at_index(node, i, &error));
      if (error) {
        g_clear_error(&error);
        continue;
      }
      if (!child) continue;
      auto entry = describe(child.get());
      if (!entry) continue;
      if (AtspiText* text = atspi_accessible_get_text_iface(child.get())) {
        const int length = atspi_text_get_character_count(text, &error);
        g_clear_error(&error);
        if (length > 0) entry->text = takeText(atspi_text_get_text(text, 0, length, &error));
        g_clear_error(&error);
        g_object_unref(text);
      }
      entries.push_back(*entry);
      if (entry->showing && !entry->defunct) readChildren(child.get());
    }
  };
  readChildren(application_.get());
  return entries;
}

std::vector<AccessibilityTree::Entry> AccessibilityTree::walk() const {
  std::vector<Entry> entries;
  visitBelow(application_.get(), [&](AtspiAccessible* node) {
    if (auto entry = describe(node)) entries.push_back(*entry);
    return true;
  });
  return entries;
}

AccessibilityTree::Node AccessibilityTree::find(AtspiRole role, const std::optional<std::string>& name) const {
  Node found;
  visitBelow(application_.get(), [&](AtspiAccessible* node) {
    const auto entry = describe(node);
    if (!entry || entry->role != role || (name && entry->name != *name) || !entry->visible) return true;
    found.reset(static_cast<AtspiAccessible*>(g_object_ref(node)));
    return false;
  });
  return found;
}

AccessibilityTree::Node AccessibilityTree::waitFor(AtspiRole role, const std::optional<std::string>& name,
                                                   std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    if (Node node = find(role, name)) return node;
    pumpAndWait();
  } while (std::chrono::steady_clock::now() < deadline);
  return nullptr;
}

void AccessibilityTree::setText(AtspiAccessible* node, const std::string& text) {
  AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(node);
  if (!editable) throw std::runtime_error("the node's text cannot be edited");
  GError* error = nullptr;
  const gboolean done = atspi_editable_text_set_text_contents(editable, text.c_str(), &error);
  g_object_unref(editable);
  check(error, "set text");
  if (!done) throw std::runtime_error("the node refused the text");
}

void AccessibilityTree::activate(AtspiAccessible* node) {
  AtspiAction* action = atspi_accessible_get_action_iface(node);
  if (!action) throw std::runtime_error("the node has no action");
  GError* error = nullptr;
  const gboolean done = atspi_action_do_action(action, 0, &error);
  g_object_unref(action);
  check(error, "action");
  if (!done) throw std::runtime_error("the node refused its action");
}

}  // namespace quorlen::test
