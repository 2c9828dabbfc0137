#pragma once

#include <vector>

#include "platform/services/url_launcher.h"

namespace quorlen::services {

// Applies the real UrlPolicy, records the addresses that would have reached
// the desktop and answers with a settable result ("no handler" when false).
class FakeUrlLauncher final : public UrlLauncher {
 public:
  void setLaunchResult(bool result) { result_ = result; }
  const std::vector<std::string>& launched() const { return launched_; }

  bool canLaunch(const std::string& url) const override;
  async::Task<bool> launch(std::string url) override;

 private:
  bool result_ = true;
  std::vector<std::string> launched_;
};

}  // namespace quorlen::services
