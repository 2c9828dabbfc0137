#include <fontconfig/fontconfig.h>

#include <thread>

#include "launcher/my_application.h"
#include "platform/media/malloc_arenas.h"

int main(int argc, char** argv) {
  quorlen::media::boundMallocArenas();
  // Fontconfig's configuration (fonts.conf and the system's font caches)
  // takes a few milliseconds to load. Loaded on a thread while GTK opens the
  // display, it is ready when the app module registers its fonts.
  std::thread fonts([] { FcInit(); });
  // execve() allows an empty argument vector; GLib and GTK expect a program
  // name in front.
  char name[] = "quorlen";
  char* named[] = {name, nullptr};
  if (argc < 1 || !argv || !argv[0]) {
    argc = 1;
    argv = named;
  }
  g_autoptr(MyApplication) app = my_application_new();
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  fonts.join();
  return status;
}
