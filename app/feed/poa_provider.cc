#include "app/feed/poa_provider.h"

#include "app/core/locator/service_locator.h"
#include "app/feed/quiz_service.h"

namespace quorlen::app {

PoaProvider::PoaProvider(services::PoaService& poa) : poa_(poa), quiz_(sl().get<services::QuizService>()) {}

async::Task<void> PoaProvider::initializeVideoPoa(VideoModel) { co_return; }

async::Task<void> PoaProvider::generateCheckpoints(double) { co_return; }

void PoaProvider::checkPosition(std::shared_ptr<media::MediaPlayer>, double) {}

async::Task<void> PoaProvider::verifyCompletionAndCertify() { co_return; }

}  // namespace quorlen::app
