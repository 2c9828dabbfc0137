#pragma once

#include <exception>
#include <functional>
#include <string_view>

namespace quorlen::async {

// The one program-wide place where errors nobody awaited end up: exceptions
// escaping detached tasks and main-loop callbacks. Telemetry installs itself
// here at start-up; the default hook logs the error.
using ErrorHook = std::function<void(std::exception_ptr error, std::string_view origin)>;

void setErrorHook(ErrorHook hook);
void resetErrorHook();

// Never throws: a throwing hook is logged and ignored.
void reportUnhandled(std::exception_ptr error, std::string_view origin) noexcept;

// Describes an exception for a log line ("std::runtime_error: text").
std::string describe(std::exception_ptr error);

// Runs a callback from a C main-loop source; exceptions must never unwind
// through GLib, so they are reported instead.
template <typename F>
void guardCallback(std::string_view origin, F&& f) noexcept {
  try {
    f();
  } catch (...) {
    reportUnhandled(std::current_exception(), origin);
  }
}

}  // namespace quorlen::async
