#pragma once

#include <functional>
#include <string>
#include <string_view>

// Console logging for the whole program. Every line passes through redact():
// registered secrets (the bearer token, tenant keys, passwords) and anything
// after "Bearer " are replaced before the line reaches a stream or a sink, so
// a careless log call cannot leak them.
namespace quorlen::log {

enum class Level { Debug, Info, Warning, Error };

void debug(std::string_view message);
void info(std::string_view message);
void warning(std::string_view message);
void error(std::string_view message);
void write(Level level, std::string_view message);

// Values that must never be printed. Empty values and values shorter than
// four characters are ignored (they would blank ordinary words).
void addSecret(std::string_view value);
void removeSecret(std::string_view value);
std::string redact(std::string_view text);

// Replaces the console output (tests capture lines here). The sink receives
// already-redacted text. Pass nullptr to restore the console.
using Sink = std::function<void(Level, std::string_view)>;
void setSink(Sink sink);

inline constexpr std::string_view kRedacted = "[redacted]";

}  // namespace quorlen::log
