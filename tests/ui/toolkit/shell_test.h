#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "platform/async/fake_clock.h"
#include "platform/ui/shell/app_shell.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/color.h"

namespace quorlen::ui {

// A shown window holding an AppShell on a fake clock, with a state scope
// attached to the shell.
class ShellTest : public ::testing::Test {
 protected:
  ShellTest();
  ~ShellTest() override;

  Navigator& nav() { return shell->navigator(); }
  // A page with a label and a button, named for find-by-text checks.
  static std::unique_ptr<Gtk::Widget> page(const std::string& text);
  static RouteSettings named(const std::string& name) { return RouteSettings{name, {}}; }
  // The visible page's label text.
  std::string visibleText();

  async::FakeClock clock;
  StateScope scope;
  Gtk::Window window;
  std::unique_ptr<AppShell> shell;
};

// Colours as GTK computed them for a widget.
Color computedColor(Gtk::Widget& widget);
Color computedBackground(Gtk::Widget& widget);

}  // namespace quorlen::ui
