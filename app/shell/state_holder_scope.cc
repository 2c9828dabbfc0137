#include "app/shell/state_holder_scope.h"

#include "app/account/gamification_provider.h"
#include "app/account/profile_provider.h"
#include "app/console/management_provider.h"
#include "app/console_content/compliance_provider.h"
#include "app/console_content/skill_gap_provider.h"
#include "app/core/locator/service_locator.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/preferences/theme_provider.h"
#include "app/creation/ai_moderation_provider.h"
#include "app/creation/content_factory_provider.h"
#include "app/creation/ugc_provider.h"
#include "app/feed/offline_video_provider.h"
#include "app/feed/poa_provider.h"
#include "app/learning/ai_chat_provider.h"
#include "app/learning/spaced_repetition_provider.h"
#include "app/learning/track_provider.h"

namespace quorlen::app {
namespace {

template <typename... Holders>
void provide(ui::StateScope& scope) {
  (scope.registerFactory<Holders>([] { return sl().get<Holders>(); }), ...);
}

}  // namespace

std::unique_ptr<ui::StateScope> createStateHolderScope() {
  auto scope = std::make_unique<ui::StateScope>();
  provide<ManagementProvider, ProfileProvider, TrackProvider, GamificationProvider, AiChatProvider,
          OfflineVideoProvider, SkillGapProvider, ContentFactoryProvider, AiModerationProvider, UgcProvider,
          PoaProvider, SpacedRepetitionProvider, ComplianceProvider, ThemeProvider, LanguageProvider>(*scope);
  return scope;
}

}  // namespace quorlen::app
