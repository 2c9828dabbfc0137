#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include <glib-object.h>
#include <glib.h>

namespace quorlen::glib {

// Owning pointers for GLib's C types: one reference (or one allocation) held,
// dropped exactly once on destruction or reset. Taking ownership is always
// spelled out: adopt() takes over a reference the caller already owns (what a
// *_new, *_finish or transfer-full getter returns) and adds none; ref() adds
// one of its own (for a borrowed, transfer-none pointer). Move-only.
template <typename T, typename Traits>
class Owned {
 public:
  Owned() noexcept = default;
  Owned(std::nullptr_t) noexcept {}
  Owned(Owned&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  [[nodiscard]] static Owned adopt(T* ptr) noexcept {
    Owned owned;
    owned.ptr_ = ptr;
    return owned;
  }
  [[nodiscard]] static Owned ref(T* ptr) noexcept requires requires(T* p) { Traits::ref(p); }
  { return adopt(ptr ? Traits::ref(ptr) : nullptr); }

  T* get() const noexcept { return ptr_; }
  T* operator->() const noexcept { return ptr_; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }

  // Hands the reference back to the caller, who must drop it.
  [[nodiscard]] T* release() noexcept { return std::exchange(ptr_, nullptr); }
  // Drops the held reference, if any, and adopts `ptr`.
  void reset(T* ptr = nullptr) noexcept {
    if (T* old = std::exchange(ptr_, ptr)) Traits::unref(old);
  }
  // For out-parameters (GError**, gchar**): drops what is held and lets the
  // callee store a new owned pointer.
  [[nodiscard]] T** out() noexcept {
    reset();
    return &ptr_;
  }

 private:
  T* ptr_ = nullptr;
};

namespace traits {

template <typename T>
struct Object {
  static T* ref(T* ptr) { return static_cast<T*>(g_object_ref(ptr)); }
  static void unref(T* ptr) { g_object_unref(ptr); }
};
struct Bytes {
  static GBytes* ref(GBytes* ptr) { return g_bytes_ref(ptr); }
  static void unref(GBytes* ptr) { g_bytes_unref(ptr); }
};
// An owned source is also stopped: dropping it detaches it from its context,
// so its callback never runs after its owner is gone.
struct Source {
  static GSource* ref(GSource* ptr) { return g_source_ref(ptr); }
  static void unref(GSource* ptr) {
    g_source_destroy(ptr);
    g_source_unref(ptr);
  }
};
struct Variant {
  static GVariant* ref(GVariant* ptr) { return g_variant_ref(ptr); }
  static void unref(GVariant* ptr) { g_variant_unref(ptr); }
};
struct Uri {
  static GUri* ref(GUri* ptr) { return g_uri_ref(ptr); }
  static void unref(GUri* ptr) { g_uri_unref(ptr); }
};
struct MainContext {
  static GMainContext* ref(GMainContext* ptr) { return g_main_context_ref(ptr); }
  static void unref(GMainContext* ptr) { g_main_context_unref(ptr); }
};
struct Error {
  static void unref(GError* ptr) { g_error_free(ptr); }
};
template <typename T>
struct Free {
  static void unref(T* ptr) { g_free(const_cast<std::remove_const_t<T>*>(ptr)); }
};
struct Strv {
  static void unref(gchar** ptr) { g_strfreev(ptr); }
};

}  // namespace traits

// Any GObject type: ObjectPtr<SoupMessage>::adopt(soup_message_new(...)).
template <typename T>
using ObjectPtr = Owned<T, traits::Object<T>>;
using BytesPtr = Owned<GBytes, traits::Bytes>;
using SourcePtr = Owned<GSource, traits::Source>;
using UriPtr = Owned<GUri, traits::Uri>;
using MainContextPtr = Owned<GMainContext, traits::MainContext>;
using ErrorPtr = Owned<GError, traits::Error>;
// Memory released with g_free: CharsPtr::adopt(g_strdup(...)).
template <typename T>
using FreePtr = Owned<T, traits::Free<T>>;
using CharsPtr = FreePtr<char>;
using StrvPtr = Owned<gchar*, traits::Strv>;

// GVariant constructors return a floating reference; only sink() may take
// one (adopt() is for the full references that *_finish and g_variant_get
// give). Passing a floating variant straight into a GLib call that consumes
// it needs no owner at all.
class VariantPtr : public Owned<GVariant, traits::Variant> {
 public:
  using Owned::Owned;
  VariantPtr() noexcept = default;
  VariantPtr(Owned&& owned) noexcept : Owned(std::move(owned)) {}
  [[nodiscard]] static VariantPtr adopt(GVariant* ptr) noexcept { return Owned::adopt(ptr); }
  [[nodiscard]] static VariantPtr ref(GVariant* ptr) noexcept { return Owned::ref(ptr); }
  [[nodiscard]] static VariantPtr sink(GVariant* ptr) noexcept {
    return Owned::adopt(ptr ? g_variant_ref_sink(ptr) : nullptr);
  }
};

}  // namespace quorlen::glib
