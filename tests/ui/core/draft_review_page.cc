/*
 * Builds the draft review screen from a fixed sample draft, so that tests can show it without a
 * generated one. The quiz flag decides both the hasQuiz field and whether questions are added,
 * which keeps the two in agreement. The moderation state is looked up from the given context
 * widget, so a caller that wants it shared must pass a widget below its scope.
 */
#include "tests/ui/core/draft_review_page.h"

#include <nlohmann/json.hpp>

#include "app/creation/ai_draft_edit_screen.h"
#include "app/creation/ai_moderation_provider.h"
#include "platform/ui/state/state_scope.h"

namespace quorlen::test {

std::unique_ptr<Gtk::Widget> draftReviewPage(bool quiz, const Gtk::Widget& context) {
  nlohmann::ordered_json draft = {
      {"_id", "ai-draft-1"},
      {"titulo", "Uso correto de EPI na produção: protetores auriculares, luvas e óculos"},
      {"transcript", "Olá! Hoje vamos conhecer os equipamentos de proteção individual e quando usá-los."},
      {"hasQuiz", quiz},
      {"url", "/media/ai-draft-1.mp4"}};
  // Without a quiz the key is left out altogether instead of holding an empty list.
  if (quiz) {
    draft["quiz"] = nlohmann::ordered_json::array({{{"text", "Quem fornece o EPI ao colaborador?"},
                                                    {"options", {"O próprio colaborador", "A empresa, sem custo"}},
                                                    {"correctIndex", 1}},
                                                   {{"text", "O que fazer com um EPI danificado?"},
                                                    {"options", {"Usar assim mesmo", "Trocar imediatamente"}},
                                                    {"correctIndex", 1}}});
  }
  return std::make_unique<app::AiDraftEditScreen>(draft,
                                                  ui::StateScope::maybeShare<app::AiModerationProvider>(context));
}

}  // namespace quorlen::test
