#include "app/feed/poa_provider.h"

#include "app/core/locator/service_locator.h"
#include "app/feed/quiz_service.h"

namespace quorlen::app {

PoaProvider::PoaProvider(services::PoaService& poa) : poa_(poa), quiz_(sl().get<services::QuizService>()) {}

}  // namespace quorlen::app
