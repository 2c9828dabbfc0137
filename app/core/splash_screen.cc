/*
 * Builds the start-up view, a centred column of icon, running spinner and message that takes its
 * colours from a style sheet registered with the GDK screen. The constructor installs that sheet
 * and then adds the style class its rules match.
 */
#include "app/core/splash_screen.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace quorlen::app {
namespace {

void installSplashStyle() {
  static bool installed = false;
  // The provider stays registered for the whole screen, so a second splash must not add it again.
  if (installed) return;
  installed = true;
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(
      ".quorlen-splash { background-color: #000000; }"
      ".quorlen-splash label { color: #FFFFFF; }");
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

SplashScreen::SplashScreen()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      column_(Gtk::ORIENTATION_VERTICAL, 24),
      icon_(80),
      message_("Carregando o Quorlen...") {
  installSplashStyle();
  get_style_context()->add_class("quorlen-splash");
  column_.set_valign(Gtk::ALIGN_CENTER);
  column_.set_halign(Gtk::ALIGN_CENTER);
  // Centring shows only when the column is given more height than it needs.
  column_.set_vexpand(true);
  spinner_.set_size_request(36, 36);
  spinner_.setColor(ui::Color(0xFFA855F7));
  spinner_.start();
  column_.pack_start(icon_, Gtk::PACK_SHRINK);
  column_.pack_start(spinner_, Gtk::PACK_SHRINK);
  column_.pack_start(message_, Gtk::PACK_SHRINK);
  pack_start(column_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

}  // namespace quorlen::app
