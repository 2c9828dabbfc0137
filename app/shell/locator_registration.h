#pragma once

#include <memory>
#include <utility>

#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"

// What the locator's set-up and the home library's registration both use to
// fill the locator.
namespace quorlen::app::registration {

template <typename T>
T& use() {
  return *sl().get<T>();
}

// An object that refers to `kept` without owning it: the pointer returned
// owns both, so `kept` goes after the object.
template <typename T, typename Kept>
std::shared_ptr<T> keeping(std::shared_ptr<Kept> kept, T* object) {
  return std::shared_ptr<T>(object, [kept = std::move(kept)](T* p) { delete p; });
}

// Services built from the session hub and the backend client alone.
template <typename T>
void registerHubService(ServiceLocator& locator) {
  locator.registerLazySingleton<T>(
      [] { return std::make_shared<T>(use<services::AuthService>(), use<services::ApiService>()); });
}

template <typename T, typename... Dependencies>
void registerStateHolder(ServiceLocator& locator) {
  locator.registerFactory<T>([] { return std::make_shared<T>(use<Dependencies>()...); });
}

}  // namespace quorlen::app::registration
