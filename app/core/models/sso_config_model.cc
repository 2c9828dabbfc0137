/*
 * Maps the sign-on settings between a flat Fields value and nested JSON. toJson writes the SCIM
 * token as it is, while the stream operator replaces it before printing, so log through the
 * operator and not through toJson.
 */
#include "app/core/models/sso_config_model.h"

#include <ostream>

#include "app/core/models/json_reader.h"
#include "app/core/models/json_writer.h"

namespace quorlen::app {

SsoConfigModel SsoConfigModel::fromJson(const nlohmann::json& json) {
  JsonReader in(json);
  JsonReader sso = in.child("ssoConfig");
  return SsoConfigModel({
      .enabled = sso.flag("enabled", false),
      .providerType = sso.text("providerType", "saml2"),
      .entryPoint = sso.text("entryPoint"),
      .issuer = sso.text("issuer"),
      .cert = sso.text("cert"),
      .scimToken = in.optionalText("scimToken"),
  });
}

nlohmann::ordered_json SsoConfigModel::toJson() const {
  using Json = nlohmann::ordered_json;
  Json settings = {
      {"enabled", fields_.enabled},
      {"providerType", fields_.providerType},
      {"entryPoint", fields_.entryPoint},
      {"issuer", fields_.issuer},
      {"cert", fields_.cert},
  };
  return {
      {"ssoConfig", std::move(settings)},
      {"scimToken", JsonWriter::nullable(fields_.scimToken)},
  };
}

std::ostream& operator<<(std::ostream& out, const SsoConfigModel& config) {
  auto j = config.toJson();
  // Overwrites the key in a local copy, so the model keeps its token. This must come before
  // debugText, and another secret added to toJson would need the same step.
  j["scimToken"] = JsonWriter::masked(config.scimToken());
  return out << "SsoConfigModel" << JsonWriter::debugText(j);
}

}  // namespace quorlen::app
