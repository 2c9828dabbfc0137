/*
 * Forwards four state-holder types from the global locator into the test's state scope, so views
 * and tests that ask the scope reach the same kind of object. The two accessors read from that
 * scope, and the text search walks a widget tree recursively.
 */
#include "tests/ui/compliance/compliance_console_fixture.h"

#include <gtkmm/label.h>

#include "app/core/locator/service_locator.h"
#include "app/feed/poa_provider.h"
#include "app/learning/track_provider.h"

namespace quorlen::app {

ComplianceConsoleTest::ComplianceConsoleTest() {
  scope->registerFactory<SkillGapProvider>([] { return sl().get<SkillGapProvider>(); });
  scope->registerFactory<ComplianceProvider>([] { return sl().get<ComplianceProvider>(); });
  scope->registerFactory<TrackProvider>([] { return sl().get<TrackProvider>(); });
  scope->registerFactory<PoaProvider>([] { return sl().get<PoaProvider>(); });
  backend.on("GET", "/api/b2b/analytics/skill-gap/heatmap", test::Reply::json(200, nlohmann::ordered_json::array()));
}

SkillGapProvider& ComplianceConsoleTest::skillGaps() { return scope->get<SkillGapProvider>(); }
ComplianceProvider& ComplianceConsoleTest::compliance() { return scope->get<ComplianceProvider>(); }

// The whole text must match, and the label must be mapped, so text on a hidden page does not
// count. Only containers are descended into.
bool ComplianceConsoleTest::showsText(Gtk::Widget& root, const std::string& text) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) {
    if (label->get_text() == text && label->get_mapped()) return true;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (showsText(*child, text)) return true;
    }
  }
  return false;
}

}  // namespace quorlen::app
