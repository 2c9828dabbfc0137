#include "platform/ui/accessibility/combo_box_button_names.h"

#include <string>

#include <gtest/gtest.h>
#include <gtkmm.h>

namespace quorlen::ui {
namespace {

// The first toggle button among `widget`'s internal children, at any depth.
GtkWidget* toggleIn(GtkWidget* widget) {
  if (GTK_IS_TOGGLE_BUTTON(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkWidget* found = nullptr;
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        auto* found = static_cast<GtkWidget**>(data);
        if (!*found) *found = toggleIn(child);
      },
      &found);
  return found;
}

// The combo box's own button, which GTK keeps among its internal children.
GtkWidget* buttonOf(Gtk::ComboBox& combo) { return toggleIn(GTK_WIDGET(combo.gobj())); }

std::string nameOf(GtkWidget* widget) {
  const gchar* name = atk_object_get_name(gtk_widget_get_accessible(widget));
  return name ? name : "";
}

TEST(ComboBoxButtonNamesTest, AComboBoxsButtonAnswersWithTheComboBoxsNameAndOtherButtonsKeepTheirOwn) {
  ComboBoxButtonNames::install();
  ComboBoxButtonNames::install();
  Gtk::Window window;
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  Gtk::ComboBoxText role;
  role.append("user", "Colaboradores");
  role.set_active_id("user");
  Gtk::ComboBoxText unnamed;
  Gtk::ToggleButton plain;
  Gtk::ToggleButton labelled("Filtrar");
  for (Gtk::Widget* widget : {static_cast<Gtk::Widget*>(&role), static_cast<Gtk::Widget*>(&unnamed),
                              static_cast<Gtk::Widget*>(&plain), static_cast<Gtk::Widget*>(&labelled)})
    box.pack_start(*widget);
  window.add(box);
  window.show_all();

  GtkWidget* roleButton = buttonOf(role);
  ASSERT_NE(roleButton, nullptr);
  role.get_accessible()->set_name("Função");
  EXPECT_EQ(nameOf(roleButton), "Função");
  // It follows the combo box: a language change renames both.
  role.get_accessible()->set_name("Role");
  EXPECT_EQ(nameOf(roleButton), "Role");
  // A name of its own wins.
  atk_object_set_name(gtk_widget_get_accessible(roleButton), "Escolher função");
  EXPECT_EQ(nameOf(roleButton), "Escolher função");

  ASSERT_NE(buttonOf(unnamed), nullptr);
  EXPECT_EQ(nameOf(buttonOf(unnamed)), "");
  EXPECT_EQ(nameOf(GTK_WIDGET(plain.gobj())), "");
  EXPECT_EQ(nameOf(GTK_WIDGET(labelled.gobj())), "Filtrar");
}

}  // namespace
}  // namespace quorlen::ui
