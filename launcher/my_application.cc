/*
 * Runs the GTK application: it turns the command line into arguments for the app module, then
 * opens a window with the embedded view in it. g_application_run() enters through
 * local_command_line, which stores the arguments, registers the application (this triggers
 * startup) and activates it directly. Activation builds the window around a project that carries
 * those arguments, and the window appears only on the view's first frame. The argument vector
 * belongs to the instance and lives until dispose.
 */
#include "launcher/my_application.h"

#include "launcher/plugin_registrant.h"
#include "launcher/title_bar.h"
#include "platform/async/glib_ptr.h"
#include "platform/ui/embedding/quorlen_embedding.h"

struct _MyApplication {
  GtkApplication parent_instance;
  // Owned null-terminated vector, null until a command line has been handled.
  char** entry_point_arguments;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace {
MyApplicationProjectHook projectHook = nullptr;
constexpr const char* kApplicationId = "com.example.quorlen";
constexpr const char* kTitle = "Quorlen";
}  // namespace

void my_application_set_project_hook(MyApplicationProjectHook hook) { projectHook = hook; }

static void first_frame_cb(MyApplication* /*self*/, QuorlenView* view) {
  gtk_widget_show(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

static void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));

  if (quorlen_launcher_use_header_bar_for_screen(gtk_window_get_screen(window))) {
    GtkHeaderBar* header_bar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(header_bar));
    gtk_header_bar_set_title(header_bar, kTitle);
    gtk_header_bar_set_show_close_button(header_bar, TRUE);
    // Has to precede the realize call below: GTK expects a custom title bar to be set before the
    // window is realized.
    gtk_window_set_titlebar(window, GTK_WIDGET(header_bar));
  } else {
    gtk_window_set_title(window, kTitle);
  }

  gtk_window_set_default_size(window, 1280, 720);

  auto project = quorlen::glib::ObjectPtr<QuorlenProject>::adopt(quorlen_project_new());
  quorlen_project_set_entry_point_arguments(project.get(), self->entry_point_arguments);
  if (projectHook) projectHook(project.get());

  QuorlenView* view = quorlen_view_new(project.get());
  GdkRGBA background;
  gdk_rgba_parse(&background, "#000000");
  quorlen_view_set_background_color(view, &background);
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  // The window stays hidden until the view has its first frame, so the user
  // never sees an empty window.
  g_signal_connect_swapped(view, "first-frame", G_CALLBACK(first_frame_cb), self);
  // A hidden window does not realize its children on its own, and this one is shown only after a
  // frame from the view, so the view is realized by hand. The signal is connected first so that no
  // frame is missed.
  gtk_widget_realize(GTK_WIDGET(view));

  quorlen_launcher_register_plugins(view);

  gtk_widget_grab_focus(GTK_WIDGET(view));
  project.reset();
}

static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments, int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  // Everything after the program name becomes the app module's arguments. A
  // program may be started with no argument at all, not even its name.
  gchar** given = *arguments;
  g_strfreev(self->entry_point_arguments);
  // Given {"app", "--x"} this copies {"--x"}; an empty vector is copied as it is, since stepping
  // past its terminator would read out of bounds.
  self->entry_point_arguments = g_strdupv(given && given[0] ? given + 1 : given);

  g_autoptr(GError) error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    *exit_status = 1;
    return TRUE;
  }

  g_application_activate(application);
  *exit_status = 0;
  // TRUE tells GApplication that the command line is fully handled, so its own option parsing is
  // skipped; the main loop then runs while the window holds the application.
  return TRUE;
}

static void my_application_startup(GApplication* application) {
  // GtkApplication's startup initializes GTK, so without this call activation could not create
  // widgets.
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
}

static void my_application_shutdown(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

static void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  // Dispose may run more than once; clearing the pointer keeps the vector from being freed twice.
  g_clear_pointer(&self->entry_point_arguments, g_strfreev);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication* /*self*/) {}

MyApplication* my_application_new() {
  g_set_prgname(kApplicationId);
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", kApplicationId, "flags",
                                     G_APPLICATION_NON_UNIQUE, nullptr));
}
