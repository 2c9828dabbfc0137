#include "tests/unit/services/glib_log_watch.h"

#include <mutex>

#include <glib.h>

namespace quorlen::test {
namespace {

std::mutex mutex;
std::vector<std::string>* recorded = nullptr;

GLogWriterOutput record(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
    std::string domain = "?", message;
    for (gsize i = 0; i < count; ++i) {
      std::string_view key = fields[i].key;
      if (fields[i].length != -1) continue;
      if (key == "GLIB_DOMAIN") domain = static_cast<const char*>(fields[i].value);
      if (key == "MESSAGE") message = static_cast<const char*>(fields[i].value);
    }
    std::lock_guard lock(mutex);
    recorded->push_back(domain + ": " + message);
  }
  return g_log_writer_default(level, fields, count, data);
}

}  // namespace

GlibLogWatch::GlibLogWatch() {
  std::lock_guard lock(mutex);
  // GLib allows one writer per process; later watches only reset the record.
  if (!recorded) {
    recorded = new std::vector<std::string>;
    g_log_set_writer_func(&record, nullptr, nullptr);
  }
  recorded->clear();
}

std::vector<std::string> GlibLogWatch::problems() const {
  std::lock_guard lock(mutex);
  return *recorded;
}

}  // namespace quorlen::test
