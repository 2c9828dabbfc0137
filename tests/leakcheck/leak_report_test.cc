// The suite's leak settings (GLib allocating through malloc, full malloc stacks,
// tests/lsan.supp) must still let LeakSanitizer see GLib objects that our own
// code leaks: a suppression that names a whole library would hide them.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// exitStatus holds the raw wait status from g_spawn_sync, not a decoded exit code, so it is good
// only for comparing with 0. A probe that could not start leaves 0 and an empty report, after the
// failure has been recorded.
struct ProbeRun {
  int exitStatus = 0;
  std::string report;
};

ProbeRun runProbe(const char* mode) {
  gchar** env = g_get_environ();
  const gchar* lsan = g_environ_getenv(env, "LSAN_OPTIONS");
  // The suite's options go after the inherited ones because a sanitizer keeps the last value of a
  // repeated flag. With the variable unset the string simply begins with a separator.
  const std::string lsanOptions =
      std::string(lsan ? lsan : "") + ":suppressions=" + QUORLEN_LSAN_SUPPRESSIONS + ":print_suppressions=0";
  // lsan points into env, and this call may free that entry and move the array. The new value is
  // therefore built first, and env takes the returned pointer.
  env = g_environ_setenv(env, "LSAN_OPTIONS", lsanOptions.c_str(), TRUE);
  const gchar* asan = g_environ_getenv(env, "ASAN_OPTIONS");
  const std::string asanOptions = std::string(asan ? asan : "") + ":detect_leaks=1";
  env = g_environ_setenv(env, "ASAN_OPTIONS", asanOptions.c_str(), TRUE);

  std::vector<gchar*> argv{const_cast<gchar*>(QUORLEN_LEAK_PROBE), const_cast<gchar*>(mode), nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool spawned =
      g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &error);
  g_strfreev(env);
  if (!spawned) {
    ADD_FAILURE() << "cannot start " << QUORLEN_LEAK_PROBE << ": " << error->message;
    g_error_free(error);
    return {};
  }
  ProbeRun run{status, std::string(out ? out : "") + (err ? err : "")};
  g_free(out);
  g_free(err);
  return run;
}

// The stack of the leak report block that names `function`, or "".
std::string leakBlockWith(const std::string& report, const std::string& function) {
  // Each leak's entry begins at this marker and runs to the next one, or to the end of the report.
  // With two leaks, searching for makeProbeBytes skips the block holding makeProbeObject.
  const std::string marker = "leak of ";
  size_t start = report.find(marker);
  while (start != std::string::npos) {
    const size_t next = report.find(marker, start + marker.size());
    const std::string block = report.substr(start, next == std::string::npos ? std::string::npos : next - start);
    if (block.find(function) != std::string::npos) return block;
    start = next;
  }
  return "";
}

TEST(LeakReportTest, ObjectsLeakedByOurCodeAreReportedThroughGLib) {
  const ProbeRun run = runProbe("leak");
  EXPECT_NE(run.exitStatus, 0) << run.report;
  const std::string objectLeak = leakBlockWith(run.report, "makeProbeObject");
  // Both names must stand in one block: this proves that the stack was followed through GLib back
  // to the probe's own frame.
  EXPECT_NE(objectLeak.find("g_object_new"), std::string::npos) << run.report;
  const std::string bytesLeak = leakBlockWith(run.report, "makeProbeBytes");
  EXPECT_NE(bytesLeak.find("g_bytes_new"), std::string::npos) << run.report;
}

TEST(LeakReportTest, ProbeThatReleasesEverythingPasses) {
  const ProbeRun run = runProbe("clean");
  EXPECT_EQ(run.exitStatus, 0) << run.report;
  EXPECT_EQ(run.report.find("LeakSanitizer"), std::string::npos) << run.report;
}

}  // namespace
