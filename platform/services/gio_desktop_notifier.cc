/*
 * Sends desktop notifications as D-Bus calls made from coroutines. show() checks that the
 * application has a bus connection and spawns deliver(), which asks the bus whether a notification
 * service runs or can be started, calls Notify and remembers the id it gets back. Each round trip
 * goes through BusCall, which lets a coroutine await a GLib asynchronous call. The settings and
 * known ids sit in a Shared object that running deliveries hold as well. Failures end in a debug
 * line, not in an exception for the caller.
 */
#include "platform/services/gio_desktop_notifier.h"

#include <coroutine>
#include <memory>

#include <gio/gio.h>
#include <giomm.h>

#include "platform/async/glib_ptr.h"
#include "platform/log/log.h"

namespace quorlen::services {
namespace {

constexpr const char* kNotificationService = "org.freedesktop.Notifications";
// Bounds each round trip: a peer that stays silent gives an error reply instead of a task that
// waits forever.
constexpr int kBusCallTimeoutMs = 5000;

struct BusObject {
  const char* name;
  const char* path;
  const char* interface;
};
constexpr BusObject kBusDaemon{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus"};
constexpr BusObject kNotifications{kNotificationService, "/org/freedesktop/Notifications", kNotificationService};

// A failed call leaves value null and puts the reason in error, so callers test value first.
struct BusReply {
  glib::VariantPtr value;
  std::string error;
};

// Awaits one D-Bus method call. The reply may arrive after the awaiting task
// is gone: the callback shares State with the awaiter and the call is
// cancelled on destruction.
class BusCall {
 public:
  // The handle is set only while a reply is outstanding; the destructor uses it to tell whether
  // there is a call to cancel.
  struct State {
    std::coroutine_handle<> handle;
    BusReply reply;
  };

  // `parameters`: a floating variant (taken over here) or null. Plain
  // pointers only: g++ 12 may destroy class-type temporaries built inside a
  // co_await expression twice.
  BusCall(GDBusConnection* connection, const BusObject& object, const char* method, GVariant* parameters,
          const char* replyType, GDBusCallFlags flags)
      : connection_(glib::ObjectPtr<GDBusConnection>::ref(connection)),
        object_(&object),
        method_(method),
        parameters_(glib::VariantPtr::sink(parameters)),
        replyType_(replyType),
        flags_(flags),
        state_(std::make_shared<State>()),
        cancellable_(glib::ObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}
  // The moved-from object has a null state_, so its destructor cancels nothing.
  BusCall(BusCall&& other) noexcept = default;
  BusCall& operator=(BusCall&&) = delete;
  ~BusCall() {
    if (state_ && state_->handle) {
      // Cleared before cancelling: finished() still runs for a cancelled call and must find no
      // coroutine to resume.
      state_->handle = {};
      g_cancellable_cancel(cancellable_.get());
    }
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    // The handle must be in place before the call starts. The callback gets its own heap-allocated
    // shared_ptr, which finished() takes over and frees.
    state_->handle = handle;
    g_dbus_connection_call(connection_.get(), object_->name, object_->path, object_->interface, method_,
                           parameters_.get(), G_VARIANT_TYPE(replyType_), flags_, kBusCallTimeoutMs, cancellable_.get(),
                           &BusCall::finished, new std::shared_ptr<State>(state_));
  }
  BusReply await_resume() { return std::move(state_->reply); }

 private:
  static void finished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<State>> hold(static_cast<std::shared_ptr<State>*>(data));
    State& state = **hold;
    glib::ErrorPtr error;
    state.reply.value =
        glib::VariantPtr::adopt(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (error) state.reply.error = error->message;
    // The handle is emptied before resuming, because the coroutine may destroy this BusCall at
    // once and its destructor would then cancel a call that is already finished. The local hold
    // keeps State alive meanwhile.
    if (auto handle = std::exchange(state.handle, {})) handle.resume();
  }

  glib::ObjectPtr<GDBusConnection> connection_;
  const BusObject* object_;
  const char* method_;
  glib::VariantPtr parameters_;
  const char* replyType_;
  GDBusCallFlags flags_;
  std::shared_ptr<State> state_;
  glib::ObjectPtr<GCancellable> cancellable_;
};

// Whether org.freedesktop.Notifications runs now or the bus can start it.
async::Task<bool> notificationServiceReachable(Glib::RefPtr<Gio::DBus::Connection> connection) {
  if (!connection) co_return false;
  // Asking must not launch anything, so both questions go to the bus daemon with auto-start off.
  auto owner = co_await BusCall(connection->gobj(), kBusDaemon, "NameHasOwner",
                                g_variant_new("(s)", kNotificationService), "(b)", G_DBUS_CALL_FLAGS_NO_AUTO_START);
  if (!owner.value) {
    log::debug("Desktop notifications: cannot ask the session bus: " + owner.error);
    co_return false;
  }
  gboolean hasOwner = FALSE;
  g_variant_get(owner.value.get(), "(b)", &hasOwner);
  if (hasOwner) co_return true;

  // A service without an owner may still be started on demand, so its name is looked for among
  // those the bus can activate.
  auto activatable = co_await BusCall(connection->gobj(), kBusDaemon, "ListActivatableNames", nullptr, "(as)",
                                      G_DBUS_CALL_FLAGS_NO_AUTO_START);
  if (!activatable.value) {
    log::debug("Desktop notifications: cannot ask the session bus: " + activatable.error);
    co_return false;
  }
  // The reply is a tuple with one member; child 0 is the string array itself.
  auto names = glib::VariantPtr::adopt(g_variant_get_child_value(activatable.value.get(), 0));
  GVariantIter iter;
  g_variant_iter_init(&iter, names.get());
  bool found = false;
  // The "&s" format lends pointers into names instead of copying, so names has to outlive the
  // loop.
  const gchar* name = nullptr;
  while (!found && g_variant_iter_next(&iter, "&s", &name)) found = g_strcmp0(name, kNotificationService) == 0;
  co_return found;
}

// GVariant strings must be valid UTF-8 (GLib asserts on anything else).
std::string validUtf8(std::string text) {
  // Valid text comes back unchanged; otherwise the bad bytes are replaced, so a broken title is
  // still shown.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  return glib::CharsPtr::adopt(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()))).get();
}

// The D-Bus connection of a registered, primary application, else null.
Glib::RefPtr<Gio::DBus::Connection> applicationBus(const Glib::RefPtr<Gio::Application>& application) {
  // Asking an unregistered application for its connection is itself a CRITICAL.
  if (!application->is_registered() || application->is_remote()) return {};
  return application->get_dbus_connection();
}

// The arguments of org.freedesktop.Notifications.Notify, as a floating variant.
GVariant* notifyParameters(const Glib::RefPtr<Gio::Application>& application,
                           const std::optional<DesktopNotifier::Settings>& settings, std::uint32_t replaces,
                           const std::string& title, const std::string& body) {
  // g_variant_new at the end takes both builders by address and finishes them, so they need no
  // clearing here.
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  const std::string applicationId = validUtf8(application->get_id());
  if (!applicationId.empty()) {
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(applicationId.c_str()));
  }
  std::string icon;
  if (settings) {
    // Actions are a flat list of key and label pairs: a label "Open" gives "default", "Open".
    // Without a label the list stays empty.
    if (!settings->defaultActionName.empty()) {
      const std::string label = validUtf8(settings->defaultActionName);
      g_variant_builder_add(&actions, "s", GioDesktopNotifier::kDefaultActionKey);
      g_variant_builder_add(&actions, "s", label.c_str());
    }
    icon = validUtf8(settings->icon);
    g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(settings->suppressSound));
  }
  const char* name = g_get_application_name();
  const std::string appName = validUtf8(name ? name : "");
  // A replaces value of 0 asks for a new notification, and -1 leaves the display time to the
  // service.
  return g_variant_new("(susssasa{sv}i)", appName.c_str(), replaces, icon.c_str(), title.c_str(), body.c_str(),
                       &actions, &hints, -1);
}

}  // namespace

GioDesktopNotifier::GioDesktopNotifier(Glib::RefPtr<Gio::Application> application)
    : application_(std::move(application)), shared_(std::make_shared<Shared>()) {}

GioDesktopNotifier::~GioDesktopNotifier() = default;

void GioDesktopNotifier::initialize(Settings settings) {
  // The first settings win; later calls change nothing.
  if (!shared_->settings) shared_->settings = std::move(settings);
}

void GioDesktopNotifier::show(std::string id, std::string title, std::string body) {
  // Saves spawning a task that could not send anything. deliver() looks up the connection again,
  // since it may change during the wait.
  if (!applicationBus(application_)) {
    log::debug("Desktop notification not shown: the application is not on a session bus");
    return;
  }
  // deliver() is static and takes its arguments by value, so it never reads the notifier's own
  // fields.
  scope_.spawn(deliver(application_, shared_, validUtf8(std::move(id)), validUtf8(std::move(title)),
                       validUtf8(std::move(body))));
}

async::Task<void> GioDesktopNotifier::deliver(Glib::RefPtr<Gio::Application> application,
                                              std::shared_ptr<Shared> shared, std::string id, std::string title,
                                              std::string body) {
  auto asking = notificationServiceReachable(applicationBus(application));
  const bool reachable = co_await asking;
  // The application may have left the bus while we asked.
  Glib::RefPtr<Gio::DBus::Connection> connection = applicationBus(application);
  if (!reachable || !connection) {
    log::debug("Desktop notification not shown: no notification service on the session bus");
    co_return;
  }
  std::uint32_t replaces = 0;
  // If the service answered 7 for id "mail", the next "mail" is sent with replaces 7 and takes its
  // place. An empty id never replaces anything.
  if (auto known = shared->shownIds.find(id); !id.empty() && known != shared->shownIds.end()) replaces = known->second;
  // Settings are read after the wait, so an initialize() made in the meantime still counts.
  GVariant* parameters = notifyParameters(application, shared->settings, replaces, title, body);
  // Unlike the two questions above, this call lets the bus start the service, which the
  // activatable case relies on.
  auto reply =
      co_await BusCall(connection->gobj(), kNotifications, "Notify", parameters, "(u)", G_DBUS_CALL_FLAGS_NONE);
  if (!reply.value) {
    log::debug("Desktop notification not shown: " + reply.error);
    co_return;
  }
  guint32 shownId = 0;
  g_variant_get(reply.value.get(), "(u)", &shownId);
  if (!id.empty()) shared->shownIds[id] = shownId;
}

}  // namespace quorlen::services
