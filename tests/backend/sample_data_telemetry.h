#pragma once

#include <string_view>

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// Telemetry intake and subtitle files:
//   POST /api/telemetry/client-error   202 {"received":true}
//   POST /api/telemetry/player-qoe     202 {"received":true}
//   GET  /subtitles/demo_pt.vtt        "text/vtt" without a charset, UTF-8 cues
//   GET  /subtitles/demo_pt_sdh.vtt    the descriptive version, same encoding
// Every request is recorded by the backend, so the demo shows the reports.
void installTelemetrySampleData(TestBackend& backend);

inline constexpr std::string_view kDemoSubtitlesPath = "/subtitles/demo_pt.vtt";
inline constexpr std::string_view kDemoDescriptiveSubtitlesPath = "/subtitles/demo_pt_sdh.vtt";

inline constexpr std::string_view kDemoSubtitles =
    "WEBVTT\n"
    "\n"
    "00:00:00.500 --> 00:00:03.000\n"
    "Olá! Bem-vindo à formação de segurança.\n"
    "\n"
    "00:00:03.200 --> 00:00:06.000\n"
    "Atenção: as instruções começam já.\n";

inline constexpr std::string_view kDemoDescriptiveSubtitles =
    "WEBVTT\n"
    "\n"
    "00:00:00.000 --> 00:00:00.500\n"
    "[música suave]\n"
    "\n"
    "00:00:00.500 --> 00:00:03.000\n"
    "NARRADORA: Olá! Bem-vindo à formação de segurança.\n"
    "\n"
    "00:00:03.200 --> 00:00:06.000\n"
    "[alarme ao fundo] Atenção: as instruções começam já.\n";

}  // namespace quorlen::test
