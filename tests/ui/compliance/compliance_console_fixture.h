#pragma once

#include <string>

#include "app/console_content/compliance_provider.h"
#include "app/console_content/skill_gap_provider.h"
#include "tests/ui/console/console_fixture.h"

namespace quorlen::app {

// The console fixture with the skill-gap, compliance, track and attention
// holders in its state scope. The heatmap answers an empty list unless a
// test says otherwise.
class ComplianceConsoleTest : public ConsoleTest {
 protected:
  ComplianceConsoleTest();

  SkillGapProvider& skillGaps();
  ComplianceProvider& compliance();
  // The first widget of type T under `root`, depth first.
  template <typename T>
  static T* findIn(Gtk::Widget& root) {
    if (auto* found = dynamic_cast<T*>(&root)) return found;
    if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
      for (Gtk::Widget* child : container->get_children()) {
        if (T* found = findIn<T>(*child)) return found;
      }
    }
    return nullptr;
  }
  // Whether a label under `root` shows exactly `text`.
  static bool showsText(Gtk::Widget& root, const std::string& text);
};

}  // namespace quorlen::app
