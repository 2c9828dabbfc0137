/*
 * Gives the content tab tests their state holders and their ways to find widgets by name, by
 * accessible name or as the top overlay. The searches walk Gtk::Container children depth first and
 * return plain pointers into the widget tree, which stay owned by that tree and are null when
 * nothing matches.
 */
#include "tests/ui/console_content/content_tabs_fixture.h"

#include <atkmm/object.h>
#include <gtkmm/container.h>

#include "app/core/locator/service_locator.h"
#include "app/creation/ugc_provider.h"
#include "app/learning/track_provider.h"
#include "platform/ui/overlays/overlay_host.h"

namespace quorlen::app {

ContentTabsTest::ContentTabsTest() {
  // Both factories forward to the service locator and build nothing themselves; the look-up
  // happens when the scope is asked, not here.
  scope->registerFactory<TrackProvider>([] { return sl().get<TrackProvider>(); });
  scope->registerFactory<UgcProvider>([] { return sl().get<UgcProvider>(); });
}

Gtk::Widget* ContentTabsTest::named(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) return &root;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Widget* found = named(*child, name)) return found;
    }
  }
  return nullptr;
}

Gtk::Button* ContentTabsTest::button(Gtk::Widget& root, const std::string& name) {
  if (auto* candidate = dynamic_cast<Gtk::Button*>(&root)) {
    // A button that does not match is still searched below, since it is a container too.
    if (candidate->get_accessible()->get_name() == name) return candidate;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Button* found = button(*child, name)) return found;
    }
  }
  return nullptr;
}

Gtk::Widget* ContentTabsTest::topModal() const {
  // Without an overlay host there is no modal: this returns null, and modalCount returns 0.
  ui::OverlayHost* host = ui::OverlayHost::of(*shell);
  return host ? host->topContent() : nullptr;
}

size_t ContentTabsTest::modalCount() const {
  ui::OverlayHost* host = ui::OverlayHost::of(*shell);
  return host ? host->modalCount() : 0;
}

bool ContentTabsTest::waitForMore(size_t before, size_t count) { return backend.waitForRequests(before + count); }

}  // namespace quorlen::app
