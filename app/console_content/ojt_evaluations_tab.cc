#include "app/console_content/ojt_evaluations_tab.h"

namespace quorlen::app {

OjtEvaluationsTab::OjtEvaluationsTab() : PlaceholderScreen("OjtEvaluationsTab") {}

}  // namespace quorlen::app
