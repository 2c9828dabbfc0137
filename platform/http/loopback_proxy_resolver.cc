#include "platform/http/loopback_proxy_resolver.h"

#include <string>

namespace {

struct QuorlenLoopbackProxyResolver {
  // Must stay the first member: GObject casts between the instance and its parent type by address.
  GObject parent_instance;
  // An owned reference, or null for the process default, which fallbackOf then asks for at each
  // forwarded lookup instead of at creation.
  GProxyResolver* fallback;
};

struct QuorlenLoopbackProxyResolverClass {
  GObjectClass parent_class;
};

GType quorlen_loopback_proxy_resolver_get_type();
void quorlen_loopback_proxy_resolver_iface_init(GProxyResolverInterface* iface);

G_DEFINE_TYPE_WITH_CODE(QuorlenLoopbackProxyResolver, quorlen_loopback_proxy_resolver, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_PROXY_RESOLVER, quorlen_loopback_proxy_resolver_iface_init))

QuorlenLoopbackProxyResolver* self(GProxyResolver* resolver) {
  return G_TYPE_CHECK_INSTANCE_CAST(resolver, quorlen_loopback_proxy_resolver_get_type(), QuorlenLoopbackProxyResolver);
}

GProxyResolver* fallbackOf(GProxyResolver* resolver) {
  QuorlenLoopbackProxyResolver* loopback = self(resolver);
  return loopback->fallback ? loopback->fallback : g_proxy_resolver_get_default();
}

gchar** direct() {
  // The second slot stays null from g_new0 and ends the array, as g_strfreev expects when the
  // receiver frees it.
  gchar** proxies = g_new0(gchar*, 2);
  proxies[0] = g_strdup("direct://");
  return proxies;
}

void quorlen_loopback_proxy_resolver_dispose(GObject* object) {
  // Dispose can run more than once on an object, so the pointer is cleared along with the
  // reference to keep it from being dropped twice.
  g_clear_object(&self(G_PROXY_RESOLVER(object))->fallback);
  G_OBJECT_CLASS(quorlen_loopback_proxy_resolver_parent_class)->dispose(object);
}

void quorlen_loopback_proxy_resolver_class_init(QuorlenLoopbackProxyResolverClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = quorlen_loopback_proxy_resolver_dispose;
}

void quorlen_loopback_proxy_resolver_init(QuorlenLoopbackProxyResolver* /*resolver*/) {}

gboolean isSupported(GProxyResolver* /*resolver*/) { return TRUE; }

gchar** lookup(GProxyResolver* resolver, const gchar* uri, GCancellable* cancellable, GError** error) {
  if (quorlen::http::LoopbackProxyResolver::isLoopback(uri)) return direct();
  return g_proxy_resolver_lookup(fallbackOf(resolver), uri, cancellable, error);
}

void lookupAsync(GProxyResolver* resolver, const gchar* uri, GCancellable* cancellable, GAsyncReadyCallback callback,
                 gpointer data) {
  // The task holds its own reference to the resolver, so the resolver outlives the lookup even if
  // the caller lets go of it.
  GTask* task = g_task_new(resolver, cancellable, callback, data);
  g_task_set_source_tag(task, reinterpret_cast<gpointer>(lookupAsync));
  if (quorlen::http::LoopbackProxyResolver::isLoopback(uri)) {
    // The task now owns the array and frees it with g_strfreev if the result is never collected.
    // The callback still runs later from the main context, not inside this call.
    g_task_return_pointer(task, direct(), reinterpret_cast<GDestroyNotify>(g_strfreev));
    g_object_unref(task);
    return;
  }
  // The creation reference to the task travels as user data, so it must not be released here; the
  // callback drops it after passing on the result.
  g_proxy_resolver_lookup_async(
      fallbackOf(resolver), uri, cancellable,
      +[](GObject* source, GAsyncResult* result, gpointer taskData) {
        GTask* forwarded = G_TASK(taskData);
        GError* failure = nullptr;
        gchar** proxies = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(source), result, &failure);
        if (failure) {
          // Ownership of the error moves to the task, so it is not freed here.
          g_task_return_error(forwarded, failure);
        } else {
          g_task_return_pointer(forwarded, proxies, reinterpret_cast<GDestroyNotify>(g_strfreev));
        }
        g_object_unref(forwarded);
      },
      task);
}

gchar** lookupFinish(GProxyResolver* /*resolver*/, GAsyncResult* result, GError** error) {
  return static_cast<gchar**>(g_task_propagate_pointer(G_TASK(result), error));
}

void quorlen_loopback_proxy_resolver_iface_init(GProxyResolverInterface* iface) {
  iface->is_supported = isSupported;
  iface->lookup = lookup;
  iface->lookup_async = lookupAsync;
  iface->lookup_finish = lookupFinish;
}

}  // namespace

namespace quorlen::http {

glib::ObjectPtr<GProxyResolver> LoopbackProxyResolver::create(GProxyResolver* fallback) {
  auto* resolver =
      static_cast<QuorlenLoopbackProxyResolver*>(g_object_new(quorlen_loopback_proxy_resolver_get_type(), nullptr));
  // Takes a reference of its own, leaving the caller's untouched; dispose gives it back.
  resolver->fallback = fallback ? G_PROXY_RESOLVER(g_object_ref(fallback)) : nullptr;
  return glib::ObjectPtr<GProxyResolver>::adopt(G_PROXY_RESOLVER(resolver));
}

bool LoopbackProxyResolver::isLoopback(std::string_view uri) {
  // A string_view need not end in a null byte, which g_uri_parse requires, hence the copy.
  const std::string text(uri);
  glib::UriPtr parsed = glib::UriPtr::adopt(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
  const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
  // A URI that does not parse or has no host counts as not loopback and so goes to the fallback.
  if (!host || !*host) return false;
  if (g_ascii_strcasecmp(host, "localhost") == 0) return true;
  glib::ObjectPtr<GInetAddress> address = glib::ObjectPtr<GInetAddress>::adopt(g_inet_address_new_from_string(host));
  return address && g_inet_address_get_is_loopback(address.get());
}

}  // namespace quorlen::http
