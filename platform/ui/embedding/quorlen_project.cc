/*
 * Holds the settings for loading the app module: its library path, its assets path and its
 * entry-point arguments. A new project starts with paths derived from the executable's directory
 * and an empty argument list. Setters store copies and free the previous value, while getters lend
 * the project's own memory.
 */
#include <filesystem>
#include <string>

#include "platform/ui/embedding/quorlen_embedding.h"

struct _QuorlenProject {
  GObject parent_instance;
  gchar** entryPointArguments;
  gchar* appLibraryPath;
  gchar* assetsPath;
};

G_DEFINE_TYPE(QuorlenProject, quorlen_project, G_TYPE_OBJECT)

namespace {

std::filesystem::path executableDirectory() {
  g_autofree gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  // Without a readable link the defaults are resolved against the working directory instead.
  if (!exe) return std::filesystem::current_path();
  return std::filesystem::path(exe).parent_path();
}

}  // namespace

static void quorlen_project_finalize(GObject* object) {
  auto* self = QUORLEN_PROJECT(object);
  g_strfreev(self->entryPointArguments);
  g_free(self->appLibraryPath);
  g_free(self->assetsPath);
  G_OBJECT_CLASS(quorlen_project_parent_class)->finalize(object);
}

static void quorlen_project_class_init(QuorlenProjectClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = quorlen_project_finalize;
}

static void quorlen_project_init(QuorlenProject* self) {
  auto dir = executableDirectory();
  // One null pointer is an empty, terminated list, so readers can walk it without a null check.
  self->entryPointArguments = g_new0(gchar*, 1);
  // An executable at /opt/demo/app gives /opt/demo/lib/libquorlen_app.so here and
  // /opt/demo/data/assets below.
  self->appLibraryPath = g_strdup((dir / "lib" / "libquorlen_app.so").c_str());
  self->assetsPath = g_strdup((dir / "data" / "assets").c_str());
}

QuorlenProject* quorlen_project_new(void) { return QUORLEN_PROJECT(g_object_new(QUORLEN_TYPE_PROJECT, nullptr)); }

void quorlen_project_set_entry_point_arguments(QuorlenProject* project, char** arguments) {
  g_return_if_fail(QUORLEN_IS_PROJECT(project));
  g_strfreev(project->entryPointArguments);
  // Null resets to the empty list, keeping the field non-null.
  project->entryPointArguments = arguments ? g_strdupv(arguments) : g_new0(gchar*, 1);
}

gchar** quorlen_project_get_entry_point_arguments(QuorlenProject* project) {
  g_return_val_if_fail(QUORLEN_IS_PROJECT(project), nullptr);
  // Still owned by the project: callers must not free it, and the next set call or finalize
  // invalidates it.
  return project->entryPointArguments;
}

const gchar* quorlen_project_get_app_library_path(QuorlenProject* project) {
  g_return_val_if_fail(QUORLEN_IS_PROJECT(project), nullptr);
  return project->appLibraryPath;
}

void quorlen_project_set_app_library_path(QuorlenProject* project, const gchar* path) {
  g_return_if_fail(QUORLEN_IS_PROJECT(project));
  g_free(project->appLibraryPath);
  // g_strdup maps null to null, so a null path clears the default rather than restoring it.
  project->appLibraryPath = g_strdup(path);
}

const gchar* quorlen_project_get_assets_path(QuorlenProject* project) {
  g_return_val_if_fail(QUORLEN_IS_PROJECT(project), nullptr);
  return project->assetsPath;
}

void quorlen_project_set_assets_path(QuorlenProject* project, const gchar* path) {
  g_return_if_fail(QUORLEN_IS_PROJECT(project));
  g_free(project->assetsPath);
  project->assetsPath = g_strdup(path);
}
