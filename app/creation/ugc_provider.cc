#include "app/creation/ugc_provider.h"

namespace quorlen::app {

UgcProvider::UgcProvider(services::UgcService& ugc, services::StorageService& storage) : ugc_(ugc), storage_(storage) {}

}  // namespace quorlen::app
