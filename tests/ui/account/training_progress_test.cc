/*
 * Checks how assigned videos, company videos and the watch history become counts, a percentage, a
 * colour and localized texts. Each row passes through small builders into
 * TrainingProgress::compute, and the result is compared field by field. The rows show that the
 * total is the assigned videos plus the completed company videos that are not assigned, and that a
 * rate of 0.95 completes a video while 0.94 does not.
 */
#include "app/account/training_progress.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/locale.h"

namespace quorlen::app {
namespace {

VideoModel video(const std::string& id) { return VideoModel::fromJson({{"id", id}, {"url", "https://v/" + id}}); }

std::vector<VideoModel> videos(const std::vector<std::string>& ids) {
  std::vector<VideoModel> list;
  for (const auto& id : ids) list.push_back(video(id));
  return list;
}

// The empty second member means no video model comes with the entry, so it can be matched by
// "videoId" alone.
ProfileProvider::HistoryEntry watched(const std::string& id, double rate) {
  return {{{"videoId", id}, {"completionRate", rate}}, std::nullopt};
}

// No "videoId": the entry names its video only through its details.
ProfileProvider::HistoryEntry watchedByDetails(const std::string& id, double rate) {
  // The video is given twice, as raw "videoDetails" and as a parsed model.
  return {{{"completionRate", rate}, {"videoDetails", {{"id", id}, {"url", "https://v/" + id}}}}, video(id)};
}

TEST(TrainingProgressTest, FiguresAndTexts) {
  struct Case {
    const char* name;
    std::vector<std::string> assigned;
    std::vector<std::string> company;
    std::vector<ProfileProvider::HistoryEntry> history;
    bool failed;
    std::string language;
    // Company videos not yet completed stay out of the total. In the first row 3 assigned and 2
    // completed give 5, and the unwatched c3 is left out.
    std::int64_t completed, total;
    // Cut, not rounded: 2 of 3 is 66.67 and reads "66%". A total of zero reads "0%".
    std::string percentage;
    ui::Color colour;
    std::string title, line;
  };
  // In these rows orange goes with 0%, cyan with 30% to 66% and purple with 100%.
  const ui::Color orange(0xFFFF5722), cyan(0xFF00E5FF), purple(0xFFD500F9);
  // The failed row keeps its figures and colour (1 of 1, 100%, purple); only the title and the
  // line change, so it does not announce completion.
  const Case cases[] = {
      {"three assigned, two completed",
       {"a1", "a2", "a3"},
       {"c1", "c2", "c3"},
       {watched("c1", 1.0), watched("c2", 0.95)},
       false,
       "pt",
       2,
       5,
       "40%",
       cyan,
       "Progresso",
       "Faltam 3 vídeos."},
      {"nothing assigned, one completed",
       {},
       {"c1"},
       {watched("c1", 0.99)},
       false,
       "pt",
       1,
       1,
       "100%",
       purple,
       "Treinamento Concluído! 🏆",
       "Todos os módulos finalizados."},
      {"0.94 is not completed",
       {},
       {"c1"},
       {watched("c1", 0.94)},
       false,
       "pt",
       0,
       0,
       "0%",
       orange,
       "Progresso",
       "Faltam 0 vídeos."},
      {"assigned and completed counts once, as assigned",
       {"c1"},
       {"c1"},
       {watched("c1", 1.0)},
       false,
       "en",
       0,
       1,
       "0%",
       orange,
       "Progress",
       "1 video remaining."},
      {"match through videoDetails",
       {"a1"},
       {"c1", "c2"},
       {watchedByDetails("c1", 0.97), watchedByDetails("c2", 0.5)},
       false,
       "pt",
       1,
       2,
       "50%",
       cyan,
       "Progresso",
       "Falta 1 vídeo."},
      {"two of three",
       {"a1"},
       {"c1", "c2"},
       {watched("c1", 1), watched("c2", 1)},
       false,
       "pt",
       2,
       3,
       "66%",
       cyan,
       "Progresso",
       "Falta 1 vídeo."},
      {"three of ten is cyan",
       {"a1", "a2", "a3", "a4", "a5", "a6", "a7"},
       {"c1", "c2", "c3"},
       {watched("c1", 1), watched("c2", 1), watched("c3", 1)},
       false,
       "fr",
       3,
       10,
       "30%",
       cyan,
       "Progression",
       "7 vidéos restantes."},
      {"a failed read never says finished",
       {},
       {"c1"},
       {watched("c1", 1.0)},
       true,
       "pt",
       1,
       1,
       "100%",
       purple,
       "Progresso",
       "Não foi possível carregar. Atualize para tentar novamente."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Looked up for each row, since the language also selects the plural form: "Falta 1 vídeo."
    // against "Faltam 3 vídeos."
    const auto& texts = lookupAppLocalizations(Locale(c.language));
    const auto progress = TrainingProgress::compute(videos(c.assigned), videos(c.company), c.history, c.failed, texts);
    EXPECT_EQ(progress.completed, c.completed);
    EXPECT_EQ(progress.total, c.total);
    // Derived from the row instead of listed: 5 - 2 gives the 3 named in the first row's line.
    EXPECT_EQ(progress.remaining, c.total - c.completed);
    EXPECT_EQ(progress.percentage, c.percentage);
    EXPECT_EQ(progress.colour, c.colour);
    EXPECT_EQ(progress.title, c.title);
    EXPECT_EQ(progress.line, c.line);
  }
}

}  // namespace
}  // namespace quorlen::app
