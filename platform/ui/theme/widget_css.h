#pragma once

#include <string>

#include <gtkmm/widget.h>

namespace quorlen::ui {

// Gives one widget a look of its own: `css` on a provider of its style
// context, above the theme's (APPLICATION priority) unless told otherwise.
void addWidgetCss(Gtk::Widget& widget, const std::string& css, int priority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

}  // namespace quorlen::ui
