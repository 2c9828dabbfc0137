#pragma once

#include <sys/types.h>

#include <atspi/atspi.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorlen::test {

// One application's accessibility tree as a screen reader reaches it: over
// the accessibility bus (AT-SPI), every question a call to the program.
class AccessibilityTree {
 public:
  struct Unref {
    void operator()(AtspiAccessible* a) const { g_object_unref(a); }
  };
  using Node = std::unique_ptr<AtspiAccessible, Unref>;

  struct Entry {
    AtspiRole role = ATSPI_ROLE_INVALID;
    std::string name;
    bool visible = false;
    bool showing = false;
    // The program says the node's widget is gone.
    bool defunct = false;
    // Filled by readAloud() for nodes with a text interface.
    std::string text;
  };

  // The application of process `pid` once it is registered on the bus.
  static std::optional<AccessibilityTree> ofProcess(pid_t pid, std::chrono::milliseconds timeout);

  // Every node below the application, depth first, each asked for its role,
  // name and states.
  std::vector<Entry> walk() const;
  // What a screen reader reads on a focus or structure change: every child
  // of every showing node, each asked for its role, name, states and text,
  // all of it asked of the program (nothing from the client's cache).
  std::vector<Entry> readAloud() const;
  // The first visible node with this role (and name, when given), once
  // there is one. A node scrolled out of view is visible but not showing.
  Node waitFor(AtspiRole role, const std::optional<std::string>& name, std::chrono::milliseconds timeout) const;

  // The node's role, name and states; nullopt when the program no longer
  // knows the node.
  static std::optional<Entry> entryOf(AtspiAccessible* node);

  // Replaces the node's text as an assistive technology does.
  static void setText(AtspiAccessible* node, const std::string& text);
  // Runs the node's first action (a button's "click").
  static void activate(AtspiAccessible* node);

 private:
  struct Deregister {
    void operator()(AtspiEventListener* listener) const;
  };
  using Listener = std::unique_ptr<AtspiEventListener, Deregister>;

  AccessibilityTree(Node application, Listener listener)
      : application_(std::move(application)), listener_(std::move(listener)) {}
  Node find(AtspiRole role, const std::optional<std::string>& name) const;

  Node application_;
  // Listens as a screen reader listens, so the program sends its events
  // (children added and removed, states, focus) and answers for the nodes
  // they name.
  Listener listener_;
};

}  // namespace quorlen::test
