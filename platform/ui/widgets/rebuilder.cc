/*
 * Holds one child made by a builder and replaces it when a watched notifier fires. The first build
 * comes from entering an anchored hierarchy or from ensureBuilt; later ones go through
 * markNeedsBuild and an idle callback. While building_ is set, watch files its handles under the
 * current build and markNeedsBuild does nothing.
 */
#include "platform/ui/widgets/rebuilder.h"

#include <glibmm/main.h>

#include "platform/async/error_hook.h"
#include "platform/ui/widgets/widget_tree.h"

namespace quorlen::ui {

Rebuilder::Rebuilder(Builder builder) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), builder_(std::move(builder)) {
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    if (builds_ == 0 && !building_ && WidgetTree::isAnchored(*this)) build();
  });
}

Rebuilder::~Rebuilder() {
  idle_.disconnect();
  buildWatches_.clear();
  ownWatches_.clear();
}

void Rebuilder::watch(ChangeNotifier& notifier) {
  auto handle = notifier.addListener([this] { markNeedsBuild(); });
  (building_ ? buildWatches_ : ownWatches_).push_back(std::move(handle));
}

void Rebuilder::markNeedsBuild() {
  if (building_ || idle_.connected()) return;
  // Above GTK's resize and redraw priorities: the new child is laid out and
  // drawn in the same frame.
  idle_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &Rebuilder::onIdle), Glib::PRIORITY_HIGH_IDLE);
}

void Rebuilder::ensureBuilt() {
  if (builds_ == 0 && !building_) build();
}

bool Rebuilder::onIdle() {
  build();
  return false;
}

void Rebuilder::build() {
  // This build covers a pending request, so the idle must not run a second one.
  idle_.disconnect();
  // Held until the builder has succeeded, so a throw can restore them; otherwise they are released
  // on return.
  auto previousWatches = std::move(buildWatches_);
  buildWatches_.clear();
  building_ = true;
  std::unique_ptr<Gtk::Widget> fresh;
  try {
    fresh = builder_(*this);
  } catch (...) {
    // Keep what is shown and what it watched.
    building_ = false;
    buildWatches_ = std::move(previousWatches);
    async::reportUnhandled(std::current_exception(), "rebuilder");
    return;
  }
  building_ = false;
  ++builds_;
  auto old = std::move(content_);
  // The old child leaves the box before its owner, old, destroys it at the end of the function.
  if (old) remove(*old);
  content_ = std::move(fresh);
  if (content_) {
    content_->show_all();
    pack_start(*content_, true, true);
  }
}

}  // namespace quorlen::ui
