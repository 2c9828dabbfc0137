#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtkmm/button.h>

#include "tests/ui/console/console_fixture.h"

namespace quorlen::app {

// The console fixture with the track and tip state holders in the scope,
// and look-ups of the widgets the content tabs build.
class ContentTabsTest : public ConsoleTest {
 protected:
  ContentTabsTest();

  using ConsoleTest::requestsTo;
  using DashboardTest::requestsTo;

  // The first widget below `root` (modals included when `root` is the
  // window) with this name, or nullptr.
  static Gtk::Widget* named(Gtk::Widget& root, const std::string& name);
  // The first button below `root` whose accessible name is `name`.
  static Gtk::Button* button(Gtk::Widget& root, const std::string& name);
  // The content of the top dialog or sheet, or nullptr.
  Gtk::Widget* topModal() const;
  size_t modalCount() const;
  // Waits for `count` more requests than `before` to reach the backend.
  bool waitForMore(size_t before, size_t count = 1);
};

}  // namespace quorlen::app
