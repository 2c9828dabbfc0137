#include "platform/services/gio_desktop_notifier.h"

#include <coroutine>
#include <memory>

#include <gio/gio.h>
#include <giomm.h>

#include "platform/log/log.h"

namespace quorlen::services {
namespace {

constexpr const char* kNotificationService = "org.freedesktop.Notifications";
constexpr int kBusCallTimeoutMs = 5000;

struct VariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantDeleter>;

struct BusReply {
  VariantPtr value;
  std::string error;
};

// Awaits one method call on the message bus itself (org.freedesktop.DBus).
// The reply may arrive after the awaiting task is gone: the callback shares
// State with the awaiter and the call is cancelled on destruction.
class BusDaemonCall {
 public:
  struct State {
    std::coroutine_handle<> handle;
    BusReply reply;
  };

  // `argument`: the method's one string argument, or null for none. Plain
  // pointers only: g++ 12 may destroy class-type temporaries built inside a
  // co_await expression twice.
  BusDaemonCall(GDBusConnection* connection, const char* method, const char* argument, const char* replyType)
      : connection_(G_DBUS_CONNECTION(g_object_ref(connection))),
        method_(method),
        argument_(argument),
        replyType_(replyType),
        state_(std::make_shared<State>()),
        cancellable_(g_cancellable_new()) {}
  BusDaemonCall(BusDaemonCall&& other) noexcept
      : connection_(std::exchange(other.connection_, nullptr)),
        method_(other.method_),
        argument_(other.argument_),
        replyType_(other.replyType_),
        state_(std::move(other.state_)),
        cancellable_(std::exchange(other.cancellable_, nullptr)) {}
  BusDaemonCall& operator=(BusDaemonCall&&) = delete;
  ~BusDaemonCall() {
    if (state_ && state_->handle) {
      state_->handle = {};
      g_cancellable_cancel(cancellable_);
    }
    if (cancellable_) g_object_unref(cancellable_);
    if (connection_) g_object_unref(connection_);
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    state_->handle = handle;
    GVariant* parameters = argument_ ? g_variant_new("(s)", argument_) : nullptr;
    g_dbus_connection_call(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           method_, parameters, G_VARIANT_TYPE(replyType_), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                           kBusCallTimeoutMs, cancellable_, &BusDaemonCall::finished,
                           new std::shared_ptr<State>(state_));
  }
  BusReply await_resume() { return std::move(state_->reply); }

 private:
  static void finished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<State>> hold(static_cast<std::shared_ptr<State>*>(data));
    State& state = **hold;
    GError* error = nullptr;
    state.reply.value.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
    if (error) {
      state.reply.error = error->message;
      g_error_free(error);
    }
    if (auto handle = std::exchange(state.handle, {})) handle.resume();
  }

  GDBusConnection* connection_;
  const char* method_;
  const char* argument_;
  const char* replyType_;
  std::shared_ptr<State> state_;
  GCancellable* cancellable_;
};

// Whether org.freedesktop.Notifications runs now or the bus can start it.
async::Task<bool> notificationServiceReachable(Glib::RefPtr<Gio::DBus::Connection> connection) {
  if (!connection) co_return false;
  auto owner = co_await BusDaemonCall(connection->gobj(), "NameHasOwner", kNotificationService, "(b)");
  if (!owner.value) {
    log::debug("Desktop notifications: cannot ask the session bus: " + owner.error);
    co_return false;
  }
  gboolean hasOwner = FALSE;
  g_variant_get(owner.value.get(), "(b)", &hasOwner);
  if (hasOwner) co_return true;

  auto activatable = co_await BusDaemonCall(connection->gobj(), "ListActivatableNames", nullptr, "(as)");
  if (!activatable.value) {
    log::debug("Desktop notifications: cannot ask the session bus: " + activatable.error);
    co_return false;
  }
  GVariantIter* names = nullptr;
  g_variant_get(activatable.value.get(), "(as)", &names);
  bool found = false;
  const gchar* name = nullptr;
  while (!found && g_variant_iter_next(names, "&s", &name)) found = g_strcmp0(name, kNotificationService) == 0;
  g_variant_iter_free(names);
  co_return found;
}

// GVariant strings must be valid UTF-8 (GLib asserts on anything else).
std::string validUtf8(std::string text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

// The D-Bus connection of a registered, primary application, else null.
Glib::RefPtr<Gio::DBus::Connection> applicationBus(const Glib::RefPtr<Gio::Application>& application) {
  // Asking an unregistered application for its connection is itself a CRITICAL.
  if (!application->is_registered() || application->is_remote()) return {};
  return application->get_dbus_connection();
}

}  // namespace

GioDesktopNotifier::GioDesktopNotifier(Glib::RefPtr<Gio::Application> application)
    : application_(std::move(application)) {
  if (!application_->lookup_action(kDefaultAction)) {
    application_->add_action_with_parameter(kDefaultAction, Glib::VARIANT_TYPE_STRING, [](const Glib::VariantBase&) {
      log::debug("Desktop notification clicked");
    });
  }
}

GioDesktopNotifier::~GioDesktopNotifier() = default;

void GioDesktopNotifier::show(std::string id, std::string title, std::string body) {
  if (!applicationBus(application_)) {
    log::debug("Desktop notification not shown: the application is not on a session bus");
    return;
  }
  scope_.spawn(
      deliver(application_, validUtf8(std::move(id)), validUtf8(std::move(title)), validUtf8(std::move(body))));
}

async::Task<void> GioDesktopNotifier::deliver(Glib::RefPtr<Gio::Application> application, std::string id,
                                              std::string title, std::string body) {
  auto asking = notificationServiceReachable(applicationBus(application));
  const bool reachable = co_await asking;
  // The application may have left the bus while we asked.
  if (!reachable || !applicationBus(application)) {
    log::debug("Desktop notification not shown: no notification service on the session bus");
    co_return;
  }
  GNotification* notification = g_notification_new(title.c_str());
  g_notification_set_body(notification, body.c_str());
  const std::string action = std::string("app.") + kDefaultAction;
  g_notification_set_default_action_and_target_value(notification, action.c_str(), g_variant_new_string(id.c_str()));
  g_application_send_notification(application->gobj(), id.empty() ? nullptr : id.c_str(), notification);
  g_object_unref(notification);
}

}  // namespace quorlen::services
