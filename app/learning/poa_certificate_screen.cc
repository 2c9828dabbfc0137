#include "app/learning/poa_certificate_screen.h"

namespace quorlen::app {

PoaCertificateScreen::PoaCertificateScreen(bool isCompliance, std::string tagName, std::string certificateHash,
                                           DateTime issueDate, std::optional<std::string> certificateId)
    : PlaceholderScreen("PoaCertificateScreen"),
      isCompliance_(isCompliance),
      tagName_(std::move(tagName)),
      certificateHash_(std::move(certificateHash)),
      issueDate_(std::move(issueDate)),
      certificateId_(std::move(certificateId)) {}

}  // namespace quorlen::app
