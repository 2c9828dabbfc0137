#include "launcher/start_up_warmer.h"

#include <dlfcn.h>
#include <gio/gio.h>
#include <pango/pangocairo.h>

namespace {

// libsoup 3's own dependencies beyond GLib, by the names it links them
// under. A name this system does not have is skipped: the module then loads
// it as before.
constexpr const char* kHttpLibraries[] = {"libsqlite3.so.0", "libgssapi_krb5.so.2", "libnghttp2.so.14", "libpsl.so.5"};

}  // namespace

StartUpWarmer::StartUpWarmer()
    : libraries_([] {
        // Kept open: libsoup needs them for the whole run.
        for (const char* library : kHttpLibraries) dlopen(library, RTLD_NOW | RTLD_LOCAL);
        // GIO keeps the resolver for the whole run.
        g_proxy_resolver_get_default();
      }) {
  pango_cairo_font_map_get_default();
}

StartUpWarmer::~StartUpWarmer() { finish(); }

void StartUpWarmer::finish() {
  if (libraries_.joinable()) libraries_.join();
}
