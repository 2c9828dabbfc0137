#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <gtkmm/box.h>

#include "platform/ui/state/change_notifier.h"
#include "platform/ui/state/state_scope.h"

namespace quorlen::ui {

// A container whose single child comes from a builder and is built again
// when a watched notifier notifies. Notifications are coalesced into one
// rebuild on the next idle (ahead of layout and drawing), so the old child
// is never destroyed inside one of its own handlers.
//
// The first build runs as soon as the rebuilder is inside a window, so the
// builder can read state holders through the widget tree (watch<T>()).
class Rebuilder : public Gtk::Box {
 public:
  using Builder = std::function<std::unique_ptr<Gtk::Widget>(Rebuilder&)>;

  explicit Rebuilder(Builder builder);
  ~Rebuilder() override;

  // Watches made by the builder last until the next build (each build
  // declares what it reads); watches made outside a build last as long as
  // the rebuilder.
  void watch(ChangeNotifier& notifier);
  // Reads T from the state scope above and watches it.
  template <typename T>
  T& watch() {
    T& holder = StateScope::read<T>(*this);
    watch(holder);
    return holder;
  }

  // Schedules one rebuild on the next idle; ignored while building (a
  // builder that notifies would otherwise rebuild forever).
  void markNeedsBuild();
  bool rebuildPending() const { return idle_.connected(); }
  // Builds now if it never built (outside a window, or before showing).
  void ensureBuilt();

  Gtk::Widget* content() const { return content_.get(); }
  unsigned buildCount() const { return builds_; }

 private:
  void build();
  bool onIdle();

  Builder builder_;
  std::unique_ptr<Gtk::Widget> content_;
  std::vector<ListenerHandle> buildWatches_;
  std::vector<ListenerHandle> ownWatches_;
  sigc::connection idle_;
  bool building_ = false;
  unsigned builds_ = 0;
};

}  // namespace quorlen::ui
