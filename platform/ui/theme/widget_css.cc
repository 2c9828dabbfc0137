#include "platform/ui/theme/widget_css.h"

#include <unordered_map>

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace quorlen::ui {
namespace {

// Lists give every row the same few looks: one parsed provider per text,
// shared by all the widgets that wear it, instead of a parse per widget.
// Dropped whole when it grows past this, as texts made from data could
// otherwise pile up; the widgets keep the providers they hold.
constexpr std::size_t kMostKeptLooks = 1024;

Glib::RefPtr<Gtk::CssProvider> providerFor(const std::string& css) {
  // Never destroyed: providers must not be released after GTK at exit.
  static auto* parsed = new std::unordered_map<std::string, Glib::RefPtr<Gtk::CssProvider>>();
  if (auto found = parsed->find(css); found != parsed->end()) return found->second;
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  if (parsed->size() >= kMostKeptLooks) parsed->clear();
  parsed->emplace(css, provider);
  return provider;
}

}  // namespace

void addScreenCss(const std::string& css) {
  // Never destroyed, as above; a text is installed once however many widgets ask.
  static auto* installed = new std::unordered_map<std::string, Glib::RefPtr<Gtk::CssProvider>>();
  if (installed->count(css)) return;
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  installed->emplace(css, provider);
}

std::string inkCss(const std::string& accent) { return "mix(" + accent + ", @theme_fg_color, 0.45)"; }

std::string inkCss(Color accent) { return inkCss(accent.withAlpha(0xff).css()); }

void addWidgetCss(Gtk::Widget& widget, const std::string& css, int priority) {
  widget.get_style_context()->add_provider(providerFor(css), priority);
}

}  // namespace quorlen::ui
