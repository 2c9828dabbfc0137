#include "platform/ui/widgets/shortened_text.h"

#include <gtkmm/tooltip.h>

namespace quorlen::ui {

namespace {

// Marks a label whose tooltip is already watched, so that ellipsizing it
// again (pages rebuilt in place do) adds no second handler.
constexpr char kWatched[] = "quorlen-shortened-text";

bool ownTooltip(Gtk::Label& label) {
  gchar* text = gtk_widget_get_tooltip_text(GTK_WIDGET(label.gobj()));
  const bool own = text && *text;
  g_free(text);
  return own;
}

}  // namespace

void ShortenedText::ellipsize(Gtk::Label& label, Pango::EllipsizeMode mode) {
  label.set_ellipsize(mode);
  if (label.get_data(kWatched)) return;
  label.set_data(kWatched, &label);
  label.set_has_tooltip(true);
  label.signal_query_tooltip().connect(
      [&label](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
        const std::optional<Glib::ustring> text = tooltipFor(label);
        if (!text) return false;  // the label's own tooltip, if any, is shown instead
        tooltip->set_text(*text);
        return true;
      },
      false);
  // Clearing a tooltip of the page's own turns every tooltip of the label off.
  label.property_tooltip_text().signal_changed().connect([&label] {
    if (!ownTooltip(label)) label.set_has_tooltip(true);
  });
}

std::optional<Glib::ustring> ShortenedText::tooltipFor(Gtk::Label& label) {
  if (ownTooltip(label) || !label.get_layout()->is_ellipsized()) return std::nullopt;
  return label.get_text();
}

}  // namespace quorlen::ui
