// Creates a GObject of its own type and a GBytes. With "leak" it drops both
// without releasing them; otherwise it releases them. Exits 0 either way, so
// only LeakSanitizer can make it fail.
#include <glib-object.h>

#include <cstring>

namespace {

struct LeakProbe {
  GObject parent;
};

struct LeakProbeClass {
  GObjectClass parent;
};

GType leakProbeType() {
  static GType type = g_type_register_static_simple(G_TYPE_OBJECT, "QuorlenLeakProbe", sizeof(LeakProbeClass), nullptr,
                                                    sizeof(LeakProbe), nullptr, GTypeFlags{});
  return type;
}

// Not inlined and no tail calls, so the report names these frames.
[[gnu::noinline]] void makeProbeObject(bool release) {
  GObject* object = G_OBJECT(g_object_new(leakProbeType(), nullptr));
  if (release) g_object_unref(object);
}

[[gnu::noinline]] void makeProbeBytes(bool release) {
  static const char payload[] = "probe payload";
  GBytes* bytes = g_bytes_new(payload, sizeof payload);
  if (release) g_bytes_unref(bytes);
}

// LeakSanitizer scans the stack: wipe the slots the calls above used, where a
// stale copy of a dropped pointer would keep it reachable.
[[gnu::noinline]] void scrubStack() {
  volatile char area[4096];
  for (auto& c : area) c = 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool leak = argc > 1 && std::strcmp(argv[1], "leak") == 0;
  makeProbeObject(!leak);
  makeProbeBytes(!leak);
  scrubStack();
  return 0;
}
