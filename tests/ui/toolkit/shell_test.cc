/*
 * Sets up a real window with an AppShell in it for the toolkit tests, and supplies simple pages
 * and ways to read what is shown. page() and visibleText() belong together, since the second
 * relies on the layout made by the first. The colour helpers read what CSS resolves to for a
 * widget's current state.
 */
#include "tests/ui/toolkit/shell_test.h"

#include "tests/support/test_support.h"

namespace quorlen::ui {

ShellTest::ShellTest() : shell(std::make_unique<AppShell>(clock)) {
  window.set_default_size(480, 640);
  window.add(*shell);
  scope.attach(*shell);
  window.show_all();
  test::pumpPending();
}

ShellTest::~ShellTest() {
  // The shell goes first, and the loop then runs whatever its destruction has put off.
  shell.reset();
  test::pumpPending();
}

std::unique_ptr<Gtk::Widget> ShellTest::page(const std::string& text) {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_name("page-label");
  box->pack_start(*label);
  box->pack_start(*Gtk::make_managed<Gtk::Button>("ok"));
  return box;
}

std::string ShellTest::visibleText() {
  Route* top = nav().top();
  if (!top) return "";
  auto* box = dynamic_cast<Gtk::Box*>(&top->page());
  if (!box) return "";
  // Expects the label as first child, as page() packs it; a box without children must not get
  // here.
  auto* label = dynamic_cast<Gtk::Label*>(box->get_children().front());
  return label && top->page().get_is_drawable() ? std::string(label->get_text()) : "";
}

namespace {
Color fromRgba(const GdkRGBA& c) {
  // Adding 0.5 rounds to the nearest step: 0.5 becomes 128 and 1.0 becomes 255.
  return Color::fromArgb(int(c.alpha * 255 + 0.5), int(c.red * 255 + 0.5), int(c.green * 255 + 0.5),
                         int(c.blue * 255 + 0.5));
}
}  // namespace

Color computedColor(Gtk::Widget& widget) {
  GdkRGBA rgba;
  auto* ctx = gtk_widget_get_style_context(widget.gobj());
  gtk_style_context_get_color(ctx, gtk_style_context_get_state(ctx), &rgba);
  return fromRgba(rgba);
}

Color computedBackground(Gtk::Widget& widget) {
  GdkRGBA* rgba = nullptr;
  auto* ctx = gtk_widget_get_style_context(widget.gobj());
  // GTK returns an allocated copy here, which is freed after conversion.
  gtk_style_context_get(ctx, gtk_style_context_get_state(ctx), "background-color", &rgba, nullptr);
  Color c = fromRgba(*rgba);
  gdk_rgba_free(rgba);
  return c;
}

}  // namespace quorlen::ui
