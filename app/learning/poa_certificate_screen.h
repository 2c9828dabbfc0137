#pragma once

#include <optional>
#include <string>

#include "app/core/models/iso_date_time.h"

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// One of the learner's certificates as a document. Not built yet: a named page that keeps its arguments.
class PoaCertificateScreen : public PlaceholderScreen {
 public:
  PoaCertificateScreen(bool isCompliance, std::string tagName, std::string certificateHash, DateTime issueDate,
                       std::optional<std::string> certificateId);
  bool isCompliance() const { return isCompliance_; }
  const std::string& tagName() const { return tagName_; }
  const std::string& certificateHash() const { return certificateHash_; }
  const DateTime& issueDate() const { return issueDate_; }
  const std::optional<std::string>& certificateId() const { return certificateId_; }

 private:
  bool isCompliance_;
  std::string tagName_;
  std::string certificateHash_;
  DateTime issueDate_;
  std::optional<std::string> certificateId_;
};

}  // namespace quorlen::app
