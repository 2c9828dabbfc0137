/*
 * Hosts an app module inside a GTK event box. Realizing the widget queues an idle callback that
 * loads the module and hands its entry point a binding; through that binding the module installs
 * its root widget, sets the window title or ends the process. The first installed root queues a
 * second callback, which emits the "first-frame" signal. All state sits in one private struct,
 * created in init and deleted in finalize, whose project and registry must be set before the
 * binding is built.
 */
#include <dlfcn.h>

#include <cstdlib>
#include <memory>

#include <gtkmm.h>

#include "platform/async/error_hook.h"
#include "platform/async/glib_ptr.h"
#include "platform/log/log.h"
#include "platform/ui/embedding/binding.h"
#include "platform/ui/embedding/plugin_registry.h"
#include "platform/ui/embedding/quorlen_plugin_registrar_private.h"

namespace {

// Declared ahead because the private struct holds a pointer to it, while its own body needs the
// full view struct defined further down.
class ViewBinding;

struct ViewPrivate {
  quorlen::glib::ObjectPtr<QuorlenProject> project;
  std::unique_ptr<quorlen::ui::PluginRegistry> registry;
  std::unique_ptr<ViewBinding> binding;
  quorlen::glib::ObjectPtr<GtkCssProvider> background;
  // Id of the pending idle source, 0 when none is queued. It stops a second start from being
  // queued and lets dispose cancel the first.
  guint startSource = 0;
  guint firstFrameSource = 0;
  // Never goes back to false, so a view that is unrealized and realized again does not run its app
  // twice.
  bool started = false;
  bool firstFrameEmitted = false;
};

guint firstFrameSignal = 0;

}  // namespace

struct _QuorlenView {
  GtkEventBox parent_instance;
  ViewPrivate* priv;
};

G_DEFINE_TYPE(QuorlenView, quorlen_view, GTK_TYPE_EVENT_BOX)

namespace {

class ViewBinding final : public quorlen::ui::Binding {
 public:
  // Reads the project through the view's private struct, so it must already be stored there.
  // Arguments are copied into strings that the binding owns; a null argument array simply gives an
  // empty list.
  explicit ViewBinding(QuorlenView* view) : view_(view) {
    for (gchar** arg = quorlen_project_get_entry_point_arguments(view->priv->project.get()); arg && *arg; ++arg) {
      arguments_.emplace_back(*arg);
    }
    assets_ = quorlen_project_get_assets_path(view->priv->project.get());
  }

  const std::vector<std::string>& entryPointArguments() const override { return arguments_; }
  const std::filesystem::path& assetsDirectory() const override { return assets_; }
  quorlen::ui::PluginRegistry& plugins() override { return *view_->priv->registry; }

  // May be called again to swap the content; the old child goes first because a GtkBin holds a
  // single one. The first-frame signal is still emitted once per view: a pending source or the
  // emitted flag stops a second one from being queued.
  void runApp(Gtk::Widget* root) override {
    GtkContainer* container = GTK_CONTAINER(view_);
    if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(view_))) gtk_container_remove(container, old);
    gtk_container_add(container, root->gobj());
    root->show();
    auto* priv = view_->priv;
    if (!priv->firstFrameEmitted && !priv->firstFrameSource) {
      // The content is built once pending layout work has run; the window is
      // shown then, so its first paint already holds the app's content.
      priv->firstFrameSource = g_idle_add_full(
          G_PRIORITY_DEFAULT_IDLE,
          +[](gpointer data) -> gboolean {
            auto* self = QUORLEN_VIEW(data);
            // Cleared before the signal goes out: a handler may destroy the view, and dispose must
            // not then remove the source that is running right now.
            self->priv->firstFrameSource = 0;
            self->priv->firstFrameEmitted = true;
            g_signal_emit(self, firstFrameSignal, 0);
            return G_SOURCE_REMOVE;
          },
          g_object_ref(view_), g_object_unref);
    }
  }

  void setTitle(const std::string& title) override {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
    // For a widget outside any window, gtk_widget_get_toplevel returns the topmost ancestor or the
    // widget itself, not null, so the type has to be checked.
    if (!GTK_IS_WINDOW(toplevel)) return;
    gtk_window_set_title(GTK_WINDOW(toplevel), title.c_str());
    GtkWidget* titlebar = gtk_window_get_titlebar(GTK_WINDOW(toplevel));
    // The type check is also false for null, which covers windows without a custom titlebar.
    if (GTK_IS_HEADER_BAR(titlebar)) gtk_header_bar_set_title(GTK_HEADER_BAR(titlebar), title.c_str());
  }

  Gtk::Window* window() override {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
    if (!GTK_IS_WINDOW(toplevel)) return nullptr;
    return Glib::wrap(GTK_WINDOW(toplevel));
  }

  // Leaves through std::exit, which runs static destructors but does not unwind the stack. Being
  // noreturn, it lets startApp go on after a failure check without a return of its own.
  [[noreturn]] void terminate(int status, std::string_view reason) override {
    quorlen::log::error(reason);
    std::exit(status);
  }

 private:
  QuorlenView* view_;
  std::vector<std::string> arguments_;
  std::filesystem::path assets_;
};

// Resolves the module's symbols at load time (RTLD_NOW), so a missing function fails here with a
// message and not at its first call. RTLD_LOCAL keeps those symbols out of the lookup of libraries
// loaded later.
void startApp(QuorlenView* self) {
  auto* priv = self->priv;
  const char* path = quorlen_project_get_app_library_path(priv->project.get());
  // The module stays loaded for the whole run: its code and vtables back
  // objects that live until exit.
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    priv->binding->terminate(1, std::string("Could not load the app module: ") + dlerror());
  }
  auto entry = reinterpret_cast<QuorlenAppEntry>(dlsym(module, kQuorlenAppEntrySymbol));
  if (!entry) {
    priv->binding->terminate(1, std::string("The app module has no entry point: ") + path);
  }
  // The entry point borrows the binding; the view owns it until finalize, so the module may keep
  // the pointer no longer than that.
  quorlen::async::guardCallback("app module entry point", [&] { entry(priv->binding.get()); });
}

}  // namespace

static void quorlen_view_realize(GtkWidget* widget) {
  GTK_WIDGET_CLASS(quorlen_view_parent_class)->realize(widget);
  auto* self = QUORLEN_VIEW(widget);
  // GTK can realize a widget more than once. Either flag means a start is queued or already done.
  if (self->priv->started || self->priv->startSource) return;
  // Deferred one turn: the launcher registers its plugins right after realizing.
  self->priv->startSource = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* view = QUORLEN_VIEW(data);
        // Both fields change before the module runs, because its code may reparent the view and so
        // realize it again in the middle of the start.
        view->priv->startSource = 0;
        view->priv->started = true;
        startApp(view);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(self), g_object_unref);
}

// Dispose can run more than once on the same object. Each id is swapped to 0 before its source is
// removed, so a second run finds nothing to do. Removing a source also releases the view reference
// taken for it.
static void quorlen_view_dispose(GObject* object) {
  auto* self = QUORLEN_VIEW(object);
  auto* priv = self->priv;
  if (priv->startSource) g_source_remove(std::exchange(priv->startSource, 0));
  if (priv->firstFrameSource) g_source_remove(std::exchange(priv->firstFrameSource, 0));
  G_OBJECT_CLASS(quorlen_view_parent_class)->dispose(object);
}

static void quorlen_view_finalize(GObject* object) {
  auto* self = QUORLEN_VIEW(object);
  auto* priv = self->priv;
  // The binding hands out the registry by reference, so it goes before the registry.
  priv->binding.reset();
  priv->registry.reset();
  priv->background.reset();
  priv->project.reset();
  delete priv;
  G_OBJECT_CLASS(quorlen_view_parent_class)->finalize(object);
}

static void quorlen_view_class_init(QuorlenViewClass* klass) {
  // Registers gtkmm's wrapper types, which Glib::wrap needs, without requiring a Gtk::Main object.
  Gtk::Main::init_gtkmm_internals();
  G_OBJECT_CLASS(klass)->dispose = quorlen_view_dispose;
  G_OBJECT_CLASS(klass)->finalize = quorlen_view_finalize;
  GTK_WIDGET_CLASS(klass)->realize = quorlen_view_realize;
  // This node name is what the selector in quorlen_view_set_background_color matches.
  gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "quorlen-view");
  firstFrameSignal = g_signal_new("first-frame", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                                  nullptr, G_TYPE_NONE, 0);
}

// Runs inside g_object_new, when no project is known yet; quorlen_view_new fills in the rest.
static void quorlen_view_init(QuorlenView* self) {
  self->priv = new ViewPrivate;
  gtk_widget_set_can_focus(GTK_WIDGET(self), TRUE);
}

// Takes its own reference to the project, so the caller keeps theirs. The binding comes last since
// its constructor reads the project. The returned widget has a floating reference, which the
// container it is added to takes over.
QuorlenView* quorlen_view_new(QuorlenProject* project) {
  g_return_val_if_fail(QUORLEN_IS_PROJECT(project), nullptr);
  auto* self = QUORLEN_VIEW(g_object_new(QUORLEN_TYPE_VIEW, nullptr));
  self->priv->project = quorlen::glib::ObjectPtr<QuorlenProject>::ref(project);
  self->priv->registry = std::make_unique<quorlen::ui::PluginRegistry>(GTK_WIDGET(self));
  self->priv->binding = std::make_unique<ViewBinding>(self);
  return self;
}

void quorlen_view_set_background_color(QuorlenView* view, const GdkRGBA* color) {
  g_return_if_fail(QUORLEN_IS_VIEW(view) && color);
  auto* priv = view->priv;
  GtkStyleContext* context = gtk_widget_get_style_context(GTK_WIDGET(view));
  // One provider is created on the first call and reloaded on later ones, so repeated colour
  // changes do not pile up providers on the style context.
  if (!priv->background) {
    priv->background = quorlen::glib::ObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(priv->background.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  g_autofree gchar* rgba = gdk_rgba_to_string(color);
  // Opaque red, for example, gives "quorlen-view { background-color: rgb(255,0,0); }".
  g_autofree gchar* css = g_strdup_printf("quorlen-view { background-color: %s; }", rgba);
  gtk_css_provider_load_from_data(priv->background.get(), css, -1, nullptr);
}

// The plugin is noted in the registry before its registrar exists. The registrar gets a plain
// pointer to that registry, which the view frees in finalize.
QuorlenPluginRegistrar* quorlen_view_get_registrar_for_plugin(QuorlenView* view, const gchar* plugin_name) {
  g_return_val_if_fail(QUORLEN_IS_VIEW(view) && plugin_name, nullptr);
  view->priv->registry->notePlugin(plugin_name);
  return quorlen_plugin_registrar_new(G_OBJECT(view), view->priv->registry.get(), plugin_name);
}
