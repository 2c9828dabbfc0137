#include "platform/ui/accessibility/defunct_accessibles.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>

namespace quorlen::ui {
namespace {

struct Kind {
  std::string name;
  std::function<Gtk::Widget*()> make;
};

// Buttons and labels are among the accessibles whose own answer is no state
// set at all once their widget is gone; the others chain to it.
std::vector<Kind> kinds() {
  return {
      {"button", [] { return new Gtk::Button("b"); }},
      {"label", [] { return new Gtk::Label("l"); }},
      {"toggle button", [] { return new Gtk::ToggleButton("t"); }},
      {"check button", [] { return new Gtk::CheckButton("c"); }},
      {"link button", [] { return new Gtk::LinkButton("https://example.com", "k"); }},
      {"entry", [] { return new Gtk::Entry(); }},
      {"switch", [] { return new Gtk::Switch(); }},
      {"image", [] { return new Gtk::Image(); }},
  };
}

struct Met {
  std::string name;
  AtkObject* accessible;
};

// The accessible outlives its widget, as one an assistive technology keeps.
Met meet(const Kind& kind) {
  std::unique_ptr<Gtk::Widget> widget(kind.make());
  AtkObject* accessible = gtk_widget_get_accessible(widget->gobj());
  g_object_ref(accessible);
  return {kind.name, accessible};
}

void expectDefunctOnceGone(const Met& met) {
  AtkStateSet* states = atk_object_ref_state_set(met.accessible);
  ASSERT_NE(states, nullptr) << met.name;
  EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT)) << met.name;
  g_object_unref(states);
  g_object_unref(met.accessible);
}

// Each case runs in a process of its own: the classes are new to it.
TEST(DefunctAccessibles, WidgetsFirstMadeAfterInstallingAnswerDefunctOnceGone) {
  DefunctAccessibles::install();
  for (const Kind& kind : kinds()) expectDefunctOnceGone(meet(kind));
}

TEST(DefunctAccessibles, AccessiblesMetBeforeInstallingAnswerDefunctOnceGone) {
  // Alive while the hook goes in, gone after.
  std::vector<std::unique_ptr<Gtk::Widget>> widgets;
  std::vector<Met> met;
  for (const Kind& kind : kinds()) {
    widgets.emplace_back(kind.make());
    AtkObject* accessible = gtk_widget_get_accessible(widgets.back()->gobj());
    g_object_ref(accessible);
    met.push_back({kind.name, accessible});
  }
  DefunctAccessibles::install();
  DefunctAccessibles::install();
  widgets.clear();
  for (const Met& one : met) expectDefunctOnceGone(one);
  // Alive widgets still answer their own states.
  Gtk::Button alive("a");
  AtkStateSet* states = atk_object_ref_state_set(gtk_widget_get_accessible(GTK_WIDGET(alive.gobj())));
  ASSERT_NE(states, nullptr);
  EXPECT_FALSE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT));
  EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_ENABLED));
  g_object_unref(states);
}

}  // namespace
}  // namespace quorlen::ui
