/*
 * Chooses between a header bar and a plain title from the display type and, on X11, the window
 * manager's name.
 */
#include "launcher/title_bar.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

bool quorlen_launcher_use_header_bar(gboolean is_x11, const gchar* window_manager_name) {
  if (!is_x11) return true;
  // g_strcmp0 accepts null, so an unnamed window manager gets the plain title.
  return g_strcmp0(window_manager_name, "GNOME Shell") == 0;
}

bool quorlen_launcher_use_header_bar_for_screen(GdkScreen* screen) {
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_SCREEN(screen)) {
    return quorlen_launcher_use_header_bar(TRUE, gdk_x11_screen_get_window_manager_name(screen));
  }
#endif
  // Reached for screens of other backends, and for every screen when GDK is built without X11.
  return quorlen_launcher_use_header_bar(FALSE, nullptr);
}
