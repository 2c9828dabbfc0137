#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quorlen::app {

// The company's single sign-on settings and its SCIM token.
class SsoConfigModel {
 public:
  struct Fields {
    bool enabled = false;
    // "saml2" or "oidc".
    std::string providerType = "saml2";
    // The identity provider's sign-in address.
    std::string entryPoint;
    std::string issuer;
    // The identity provider's signing certificate.
    std::string cert;
    // The SCIM bearer token: a secret, masked in debug output.
    std::optional<std::string> scimToken;

    bool operator==(const Fields&) const = default;
  };

  // The console builds changed copies from fields() after a save or a new
  // SCIM token.
  explicit SsoConfigModel(Fields fields) : fields_(std::move(fields)) {}

  // The settings sit under "ssoConfig" (none counts as {}), the token at the
  // top level.
  static SsoConfigModel fromJson(const nlohmann::json& json);
  // The same nesting: {"ssoConfig": {...}, "scimToken"}.
  nlohmann::ordered_json toJson() const;

  bool enabled() const { return fields_.enabled; }
  const std::string& providerType() const { return fields_.providerType; }
  const std::string& entryPoint() const { return fields_.entryPoint; }
  const std::string& issuer() const { return fields_.issuer; }
  const std::string& cert() const { return fields_.cert; }
  const std::optional<std::string>& scimToken() const { return fields_.scimToken; }
  const Fields& fields() const { return fields_; }

  bool operator==(const SsoConfigModel&) const = default;

 private:
  Fields fields_;
};

// Debug description; the SCIM token is masked.
std::ostream& operator<<(std::ostream& out, const SsoConfigModel& config);

}  // namespace quorlen::app
