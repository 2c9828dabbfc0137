#pragma once

#include <gtk/gtk.h>

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// Application id "com.example.quorlen", non-unique: every start is its own
// instance with its own window.
MyApplication* my_application_new(void);

// Test seam: the project the next activation uses is adjusted by this hook
// (app module path, assets) before the view is created. NULL in production.
typedef void (*MyApplicationProjectHook)(struct _QuorlenProject* project);
void my_application_set_project_hook(MyApplicationProjectHook hook);
