#pragma once

#include <cairomm/context.h>

namespace quorlen::ui {

// Line icons the program draws itself. The start pages show them instead of
// the icon theme's: GTK's first theme lookup reads every directory index of
// the theme and its fallbacks and maps their caches and GTK's own icon
// resources, about 2 MB of the sign-in page's memory for a few small icons.
enum class Glyph { Back, Language, Mail, Lock, LockOpen, Company, Offline };

// Draws `glyph` in the context's current source into the square (0,0)-(size,size).
void drawGlyph(const Cairo::RefPtr<Cairo::Context>& cr, Glyph glyph, double size);

}  // namespace quorlen::ui
