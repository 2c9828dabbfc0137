#pragma once

#include <gtk/gtk.h>

// Whether the window gets a header bar: always, except on X11 under a window
// manager other than "GNOME Shell", where a plain title fits better.
bool quorlen_launcher_use_header_bar(gboolean is_x11, const gchar* window_manager_name);

// The same decision for the screen a window is on.
bool quorlen_launcher_use_header_bar_for_screen(GdkScreen* screen);
