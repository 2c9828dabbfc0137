#include "launcher/my_application.h"
#include "launcher/start_up_warmer.h"
#include "platform/media/malloc_arenas.h"

int main(int argc, char** argv) {
  quorlen::media::boundMallocArenas();
  StartUpWarmer warmer;
  // execve() allows an empty argument vector; GLib and GTK expect a program
  // name in front.
  char name[] = "quorlen";
  char* named[] = {name, nullptr};
  if (argc < 1 || !argv || !argv[0]) {
    argc = 1;
    argv = named;
  }
  g_autoptr(MyApplication) app = my_application_new();
  // Activation realizes the view, whose first idle opens the app module.
  g_signal_connect_swapped(app, "activate", G_CALLBACK(+[](StartUpWarmer* started) { started->finish(); }), &warmer);
  return g_application_run(G_APPLICATION(app), argc, argv);
}
