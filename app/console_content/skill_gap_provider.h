#pragma once

#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class SkillGapService;
}

namespace quorlen::app {

// The skill-gap analysis of the console. Starts with an empty list.
class SkillGapProvider : public ui::ChangeNotifier {
 public:
  explicit SkillGapProvider(services::SkillGapService& skillGaps);

 private:
  services::SkillGapService& skillGaps_;
};

}  // namespace quorlen::app
