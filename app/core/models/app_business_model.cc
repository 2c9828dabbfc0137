/*
 * Maps the business model to its text and back; the two functions must stay in step, as a name
 * unknown to the second silently becomes social.
 */
#include "app/core/models/app_business_model.h"

namespace quorlen::app {

std::string_view appBusinessModelName(AppBusinessModel model) {
  switch (model) {
    case AppBusinessModel::b2b:
      return "b2b";
    case AppBusinessModel::niche:
      return "niche";
    case AppBusinessModel::social:
      break;
  }
  return "social";
}

AppBusinessModel appBusinessModelFromName(std::string_view name) {
  if (name == "b2b") return AppBusinessModel::b2b;
  if (name == "niche") return AppBusinessModel::niche;
  return AppBusinessModel::social;
}

}  // namespace quorlen::app
