/*
 * An address the policy refuses gives false and is not recorded; an allowed one is recorded even
 * when the set result is false.
 */
#include "platform/services/fake_url_launcher.h"

#include "platform/services/url_policy.h"

namespace quorlen::services {

bool FakeUrlLauncher::canLaunch(const std::string& url) const { return UrlPolicy::allows(url); }

async::Task<bool> FakeUrlLauncher::launch(std::string url) {
  if (!UrlPolicy::allows(url)) co_return false;
  launched_.push_back(std::move(url));
  co_return result_;
}

}  // namespace quorlen::services
