/*
 * Routes errors that nobody awaited to one replaceable hook, and turns exceptions into text for
 * the log. The hook lives in mutex-guarded state shared by the whole program. Reporting copies it
 * under the lock and runs the copy outside, falling back to the log if the hook throws.
 */
#include "platform/async/error_hook.h"

#include <mutex>
#include <string>
#include <typeinfo>

#include <cxxabi.h>

#include "platform/log/log.h"

namespace quorlen::async {
namespace {

void logError(std::exception_ptr error, std::string_view origin) {
  log::error("Unhandled error in " + std::string(origin) + ": " + describe(error));
}

struct HookState {
  std::mutex mutex;
  ErrorHook hook = logError;
};

HookState& hookState() {
  // Never deleted, so errors reported during exit still find the mutex and the hook.
  static auto* s = new HookState;
  return *s;
}

}  // namespace

void setErrorHook(ErrorHook hook) {
  std::lock_guard lock(hookState().mutex);
  hookState().hook = hook ? std::move(hook) : ErrorHook(logError);
}

void resetErrorHook() { setErrorHook(nullptr); }

void reportUnhandled(std::exception_ptr error, std::string_view origin) noexcept {
  ErrorHook hook;
  {
    std::lock_guard lock(hookState().mutex);
    // Calling a copy after unlocking lets the hook itself call setErrorHook() without deadlocking.
    hook = hookState().hook;
  }
  try {
    hook(error, origin);
  } catch (...) {
    // Building the message can throw too, and an exception leaving this noexcept function would
    // end the program.
    try {
      log::error("The error hook failed while reporting an error from " + std::string(origin));
    } catch (...) {
    }
  }
}

std::string describe(std::exception_ptr error) {
  if (!error) return "no error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    int status = 0;
    // The demangled name is malloc'ed and must be freed; on failure the raw type name is used and
    // free() receives null.
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string type = status == 0 && name ? name : typeid(e).name();
    std::free(name);
    return type + ": " + e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace quorlen::async
