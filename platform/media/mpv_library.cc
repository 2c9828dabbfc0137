/*
 * Defines libmpv's functions under their own names and forwards them to the real libmpv, opened on
 * first use. The first call of a forwarder goes through resolve() and MpvLibrary::symbol() to
 * load(), which runs open() once per process; the address found is then kept in a static of that
 * forwarder. A failed load is not tried again: the handle stays null and the reason stays
 * readable.
 */
#include "platform/media/mpv_library.h"

#include <dlfcn.h>
#include <mpv/client.h>
#include <mpv/render.h>

#include <atomic>
#include <mutex>

#include "platform/log/log.h"

namespace quorlen::media {

namespace {

// open() alone writes handle and reason, inside call_once, so whoever has passed through load()
// may read them from any thread. The atomic flag serves loaded(), which does not go through
// call_once.
struct State {
  std::once_flag once;
  std::atomic<bool> attempted{false};
  void* handle = nullptr;
  std::string reason;
};

State& state() {
  static State* instance = new State;  // never destroyed: cores shut down on worker threads at exit
  return *instance;
}

void open(State& s) {
  // The major version sits above the low 16 bits: 0x20003 gives 2, and so the name "libmpv.so.2".
  constexpr unsigned long kMajor = MPV_CLIENT_API_VERSION >> 16;
  const std::string soname = "libmpv.so." + std::to_string(kMajor);
  // RTLD_LOCAL keeps libmpv's names out of the global scope, where this library has functions of
  // the same names. RTLD_NOW makes an unresolvable function fail here, with a reason, instead of
  // at some later call.
  void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    s.reason = "libmpv could not be loaded: " + std::string(error ? error : soname);
  } else if (auto* version = reinterpret_cast<unsigned long (*)()>(dlsym(handle, "mpv_client_api_version")); !version) {
    s.reason = soname + " has no client API";
  } else if ((version() >> 16) != kMajor) {
    const unsigned long found = version();
    s.reason = "libmpv offers client API " + std::to_string(found >> 16) + "." + std::to_string(found & 0xffff) +
               ", this build needs " + std::to_string(kMajor) + ".x";
  } else {
    s.handle = handle;
  }
  if (!s.handle) {
    if (handle) dlclose(handle);
    log::warning(s.reason);
  }
  // Set last: a thread that sees the flag also sees the handle written before it.
  s.attempted = true;
}

}  // namespace

bool MpvLibrary::load() {
  State& s = state();
  std::call_once(s.once, [&s] { open(s); });
  return s.handle != nullptr;
}

// Asks without loading: false before the first attempt as well as after a failed one.
bool MpvLibrary::loaded() {
  State& s = state();
  return s.attempted && s.handle != nullptr;
}

// Loads first, so an empty answer means libmpv is usable and not that nobody has tried yet.
std::string MpvLibrary::unavailableReason() {
  load();
  return state().reason;
}

void* MpvLibrary::symbol(const char* name) {
  if (!load()) return nullptr;
  // Looked up in libmpv's own scope, never in ours: these names are defined
  // here too.
  return dlsym(state().handle, name);
}

}  // namespace quorlen::media

// The forwarding definitions. Only mpv_create(), mpv_client_api_version()
// and mpv_error_string() can be reached without a live core, so only they
// handle an unavailable libmpv; the others need a handle that only a loaded
// libmpv hands out.
namespace {

template <typename Function>
Function resolve(const char* name) {
  return reinterpret_cast<Function>(quorlen::media::MpvLibrary::symbol(name));
}

}  // namespace

// Ends in an unfinished return, which the argument list written after the macro completes: "return
// function(ctx);". That form also compiles in the void forwarders. The static makes the lookup
// happen once per forwarder, and decltype takes the signature from libmpv's own header.
#define QUORLEN_MPV_FORWARD(name)                                 \
  static const auto function = resolve<decltype(&::name)>(#name); \
  return function

extern "C" {

mpv_handle* mpv_create(void) {
  // Written out instead of using the macro, because the pointer can be null here and must be
  // tested before the call.
  static const auto function = resolve<decltype(&::mpv_create)>("mpv_create");
  return function ? function() : nullptr;
}

unsigned long mpv_client_api_version(void) {
  static const auto function = resolve<decltype(&::mpv_client_api_version)>("mpv_client_api_version");
  return function ? function() : 0;
}

const char* mpv_error_string(int error) {
  static const auto function = resolve<decltype(&::mpv_error_string)>("mpv_error_string");
  return function ? function(error) : "libmpv is unavailable";
}

int mpv_initialize(mpv_handle* ctx) { QUORLEN_MPV_FORWARD(mpv_initialize)(ctx); }
void mpv_terminate_destroy(mpv_handle* ctx) { QUORLEN_MPV_FORWARD(mpv_terminate_destroy)(ctx); }
int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data) {
  QUORLEN_MPV_FORWARD(mpv_set_option_string)(ctx, name, data);
}
int mpv_request_log_messages(mpv_handle* ctx, const char* min_level) {
  QUORLEN_MPV_FORWARD(mpv_request_log_messages)(ctx, min_level);
}
int mpv_observe_property(mpv_handle* mpv, uint64_t reply_userdata, const char* name, mpv_format format) {
  QUORLEN_MPV_FORWARD(mpv_observe_property)(mpv, reply_userdata, name, format);
}
int mpv_set_property_async(mpv_handle* ctx, uint64_t reply_userdata, const char* name, mpv_format format, void* data) {
  QUORLEN_MPV_FORWARD(mpv_set_property_async)(ctx, reply_userdata, name, format, data);
}
int mpv_set_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
  QUORLEN_MPV_FORWARD(mpv_set_property)(ctx, name, format, data);
}
void mpv_set_wakeup_callback(mpv_handle* ctx, void (*cb)(void* d), void* d) {
  QUORLEN_MPV_FORWARD(mpv_set_wakeup_callback)(ctx, cb, d);
}
mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout) { QUORLEN_MPV_FORWARD(mpv_wait_event)(ctx, timeout); }
int mpv_command(mpv_handle* ctx, const char** args) { QUORLEN_MPV_FORWARD(mpv_command)(ctx, args); }
int mpv_command_async(mpv_handle* ctx, uint64_t reply_userdata, const char** args) {
  QUORLEN_MPV_FORWARD(mpv_command_async)(ctx, reply_userdata, args);
}
int mpv_render_context_create(mpv_render_context** res, mpv_handle* mpv, mpv_render_param* params) {
  QUORLEN_MPV_FORWARD(mpv_render_context_create)(res, mpv, params);
}
void mpv_render_context_set_update_callback(mpv_render_context* ctx, mpv_render_update_fn callback,
                                            void* callback_ctx) {
  QUORLEN_MPV_FORWARD(mpv_render_context_set_update_callback)(ctx, callback, callback_ctx);
}
uint64_t mpv_render_context_update(mpv_render_context* ctx) { QUORLEN_MPV_FORWARD(mpv_render_context_update)(ctx); }
int mpv_render_context_render(mpv_render_context* ctx, mpv_render_param* params) {
  QUORLEN_MPV_FORWARD(mpv_render_context_render)(ctx, params);
}
void mpv_render_context_free(mpv_render_context* ctx) { QUORLEN_MPV_FORWARD(mpv_render_context_free)(ctx); }

}  // extern "C"
