// The learning hub's two list passes, each against its natural limit in the
// same run: 5 000 titles in natural order (cut once per ordering) against
// std::sort of the same titles by plain string comparison, and the History
// tab's de-duplication of 10 000 entries against a bare copy of them.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/account/profile_provider.h"
#include "app/core/models/video_model.h"
#include "app/learning/assigned_video_order.h"
#include "app/learning/history_rows.h"
#include "bench/media/bench_runs.h"

namespace {

using quorlen::app::VideoModel;
using quorlen::bench::Clock;

constexpr int kTitles = 5000;
constexpr int kEntries = 10000;
// An odd count, so the median is one measured run: of 21 sorted values, index 10 has ten on either
// side.
constexpr int kRuns = 21;

std::vector<VideoModel> titledVideos() {
  const char* stems[] = {"Aula ", "Módulo ", "NR-", "Segurança parte ", "Treinamento de vendas ", "Vídeo 0"};
  std::vector<VideoModel> videos;
  for (int i = 0; i < kTitles; ++i) {
    VideoModel::Fields fields;
    fields.id = "v" + std::to_string(i);
    // Scrambled numbers, so neither order is the input's.
    const int n = (i * 7919) % kTitles;
    // 7919 shares no factor with 5000, so each n from 0 to 4999 comes up once. For i = 4, n is
    // 31676 % 5000 = 1676 and the title "Treinamento de vendas 1676 — revisão 4"; for i = 1 it is
    // just "Módulo 2919".
    fields.title =
        std::string(stems[i % 6]) + std::to_string(n) + (i % 4 == 0 ? " — revisão " + std::to_string(i % 9) : "");
    videos.push_back(VideoModel(std::move(fields)));
  }
  return videos;
}

std::vector<quorlen::app::ProfileProvider::HistoryEntry> historyEntries() {
  std::vector<quorlen::app::ProfileProvider::HistoryEntry> history;
  // The step walks through all 3333 ids before repeating one, so the repeats of an id lie 3333
  // entries apart, never side by side. v0 comes up four times, at i = 0, 3333, 6666 and 9999; the
  // other ids three times each.
  for (int i = 0; i < kEntries; ++i) {
    // About three entries per video.
    const std::string id = "v" + std::to_string((i * 7919) % (kEntries / 3));
    VideoModel::Fields fields;
    fields.id = id;
    fields.title = "Vídeo " + id;
    fields.url = "https://media.example.test/" + id + ".mp4";
    quorlen::app::ProfileProvider::HistoryEntry entry;
    // watchedAt is the same in each entry, so time cannot tell an id's repeats apart.
    entry.entry = {{"videoId", id},
                   {"completionRate", (i % 100) / 100.0},
                   {"watchDuration", i % 600},
                   {"watchedAt", "2025-03-01T10:00:00.000Z"}};
    entry.videoDetails = VideoModel(std::move(fields));
    history.push_back(std::move(entry));
  }
  return history;
}

}  // namespace

int main() {
  const std::vector<VideoModel> videos = titledVideos();
  const auto history = historyEntries();
  std::vector<double> plainSort, naturalSort, bareCopy, dedup;
  // Takes a size from each pass and decides the exit status, so the passes' results count as used.
  std::size_t sink = 0;
  for (int run = 0; run < kRuns; ++run) {
    auto start = Clock::now();
    {
      // std::sort works in place, so it needs a copy, and making it is part of the measured time.
      // The block closes before the clock is read, so freeing the copy counts too.
      std::vector<VideoModel> copy = videos;
      // Byte order, so "Aula 10" comes before "Aula 2".
      std::sort(copy.begin(), copy.end(),
                [](const VideoModel& a, const VideoModel& b) { return a.title() < b.title(); });
      sink += copy.front().title().size();
    }
    plainSort.push_back(quorlen::bench::ms(Clock::now() - start));
    start = Clock::now();
    {
      auto ordered = quorlen::app::AssignedVideoOrder::apply(videos, "", quorlen::app::AssignedVideoOrder::kNaturalAsc);
      sink += ordered.front().title().size();
    }
    naturalSort.push_back(quorlen::bench::ms(Clock::now() - start));

    start = Clock::now();
    {
      auto copy = history;
      sink += copy.size();
    }
    bareCopy.push_back(quorlen::bench::ms(Clock::now() - start));
    start = Clock::now();
    {
      auto rows = quorlen::app::HistoryRows::build(history);
      sink += rows.size();
    }
    dedup.push_back(quorlen::bench::ms(Clock::now() - start));
  }
  std::printf("Learning hub, milliseconds per pass, %d runs:\n", kRuns);
  std::printf("%d titles:\n", kTitles);
  quorlen::bench::printRow("std::sort, plain string comparison", plainSort, plainSort);
  quorlen::bench::printRow("natural order (copy, cut, stable sort)", naturalSort, plainSort);
  std::printf("%d history entries:\n", kEntries);
  quorlen::bench::printRow("bare copy", bareCopy, bareCopy);
  quorlen::bench::printRow("one row per video", dedup, bareCopy);
  return sink == 0 ? 1 : 0;
}
