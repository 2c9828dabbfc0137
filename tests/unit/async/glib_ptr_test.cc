/*
 * Checks owning pointers for GLib objects, variants, sources, errors and plain memory by asking
 * the C side what became of them. Each test makes something through the C API, hands it over with
 * adopt, ref or sink, then moves, resets or releases it and reads the count, the flags or the
 * contents. Adopt takes over a reference the caller already has, ref adds one and sink claims a
 * floating one.
 */
#include "platform/async/glib_ptr.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace quorlen::glib {
namespace {

// A real GObject whose reference count and finalization the test watches.
class Watched {
 public:
  // The weak reference does not count, so ref_count stays at 1 and the last unref calls gone().
  // GLib keeps the address of finalized_, so a Watched must stay where it was built.
  Watched() : object_(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr))) {
    g_object_weak_ref(object_, &Watched::gone, &finalized_);
  }
  ~Watched() {
    // Finalization uses up the weak reference and leaves object_ dangling, so only a living object
    // may be touched here.
    if (!finalized_) g_object_weak_unref(object_, &Watched::gone, &finalized_);
  }
  GObject* get() const { return object_; }
  guint refs() const { return finalized_ ? 0 : g_atomic_int_get(&object_->ref_count); }
  bool finalized() const { return finalized_; }

 private:
  static void gone(gpointer data, GObject*) { *static_cast<bool*>(data) = true; }

  GObject* object_;
  bool finalized_ = false;
};

TEST(GlibPtr, AdoptTakesTheCallersReferenceAndRefAddsOne) {
  Watched watched;  // holds the one reference g_object_new gave
  {
    auto extra = ObjectPtr<GObject>::ref(watched.get());
    EXPECT_EQ(watched.refs(), 2u);
    EXPECT_EQ(extra.get(), watched.get());
  }
  EXPECT_EQ(watched.refs(), 1u);

  // Watched never drops the creation reference itself, so a test has to adopt it exactly once.
  auto owner = ObjectPtr<GObject>::adopt(watched.get());
  EXPECT_EQ(watched.refs(), 1u);
  owner.reset();
  EXPECT_TRUE(watched.finalized());
  EXPECT_FALSE(owner);
  owner.reset();  // nothing held: nothing dropped
}

TEST(GlibPtr, MovesTransferTheReferenceAndAssignmentDropsTheOldOne) {
  Watched first;
  Watched second;
  auto a = ObjectPtr<GObject>::adopt(first.get());
  ObjectPtr<GObject> b(std::move(a));
  EXPECT_FALSE(a);
  EXPECT_EQ(b.get(), first.get());
  EXPECT_EQ(first.refs(), 1u);

  auto c = ObjectPtr<GObject>::adopt(second.get());
  // c holds the only reference to second, so overwriting it finalizes second, while first changes
  // hands and stays at 1.
  c = std::move(b);
  EXPECT_TRUE(second.finalized());
  EXPECT_EQ(first.refs(), 1u);
  auto& self = c;
  // If the old reference were dropped before the new one is taken over, first would be finalized
  // here and refs() would give 0.
  c = std::move(self);
  EXPECT_EQ(first.refs(), 1u);

  GObject* raw = c.release();
  EXPECT_FALSE(c);
  EXPECT_EQ(first.refs(), 1u);
  g_object_unref(raw);
  EXPECT_TRUE(first.finalized());
}

TEST(GlibPtr, SinkTakesAFloatingVariantAndAdoptAFullOne) {
  GVariant* floating = g_variant_new_string("x");
  ASSERT_TRUE(g_variant_is_floating(floating));
  auto sunk = VariantPtr::sink(floating);
  EXPECT_FALSE(g_variant_is_floating(sunk.get()));

  auto shared = VariantPtr::ref(sunk.get());
  sunk.reset();
  EXPECT_STREQ(g_variant_get_string(shared.get(), nullptr), "x");  // still alive: ASan would object otherwise

  auto tuple = VariantPtr::sink(g_variant_new("(s)", "y"));
  // g_variant_get_child_value returns a full reference of its own, so ref would leave one too
  // many. The child has to outlive its tuple.
  auto child = VariantPtr::adopt(g_variant_get_child_value(tuple.get(), 0));
  tuple.reset();
  EXPECT_STREQ(g_variant_get_string(child.get(), nullptr), "y");
}

TEST(GlibPtr, DroppingASourceDetachesItSoItNeverRuns) {
  bool ran = false;
  GSource* raw = g_idle_source_new();
  g_source_set_callback(
      raw,
      [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &ran, nullptr);
  g_source_attach(raw, nullptr);
  auto source = SourcePtr::adopt(raw);
  // The main context took its own reference at attach, so a plain unref would leave the source
  // scheduled. The second pointer keeps the structure readable after the reset.
  auto watch = SourcePtr::ref(raw);
  source.reset();
  EXPECT_TRUE(g_source_is_destroyed(watch.get()));
  // Drains the default context without blocking; a source still attached would run here and set
  // the flag.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_FALSE(ran);
}

TEST(GlibPtr, OutParametersAndPlainMemoryAreFreedOnce) {
  ErrorPtr error;
  g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_FAILED, "first");
  g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "second");  // the first is freed
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->message, "second");

  auto text = CharsPtr::adopt(g_strdup("quorlen"));
  EXPECT_STREQ(text.get(), "quorlen");
  auto list = StrvPtr::adopt(g_strsplit("a b", " ", -1));
  EXPECT_EQ(g_strv_length(list.get()), 2u);
  auto uri = UriPtr::adopt(g_uri_parse("https://example.com/a", G_URI_FLAGS_NONE, nullptr));
  auto bytes = BytesPtr::adopt(g_bytes_new("ab", 2));
  auto alsoBytes = BytesPtr::ref(bytes.get());
  bytes.reset();
  EXPECT_EQ(g_bytes_get_size(alsoBytes.get()), 2u);
  // LeakSanitizer checks that each of these is released when the test ends.
}

}  // namespace
}  // namespace quorlen::glib
