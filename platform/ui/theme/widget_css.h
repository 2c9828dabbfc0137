#pragma once

#include <string>

#include <gtkmm/widget.h>

#include "platform/ui/theme/color.h"

namespace quorlen::ui {

// Gives one widget a look of its own: `css` on a provider of its style
// context, above the theme's (APPLICATION priority) unless told otherwise.
void addWidgetCss(Gtk::Widget& widget, const std::string& css, int priority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

// Rules that reach a widget's children (a label inside a button), which a
// widget's own provider never does: it styles that widget alone. Installed
// once per text for the whole screen, just above the theme, and kept for the
// run: `css` is a fixed text, scoped by the caller's own names or classes.
void addScreenCss(const std::string& css);

// A CSS colour for text in `accent` over the scheme's own surfaces (or a
// light tint of the accent on them): pulled toward the scheme's text colour,
// darker in the light scheme and paler in the dark one, so it reads in both
// and follows a change of scheme without a rebuild.
std::string inkCss(Color accent);
// The same for a colour given as CSS ("#FF9500", "@name").
std::string inkCss(const std::string& accent);

}  // namespace quorlen::ui
