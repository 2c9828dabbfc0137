#pragma once

#include <functional>

#include "platform/services/url_launcher.h"

namespace quorlen::services {

// The real launcher: checks the address against UrlPolicy, then hands it to
// the opener (by default g_app_info_launch_default_for_uri_async).
class DesktopUrlLauncher final : public UrlLauncher {
 public:
  using Opener = std::function<async::Task<bool>(std::string url)>;

  DesktopUrlLauncher();
  // Tests pass an opener that records instead of starting a browser.
  explicit DesktopUrlLauncher(Opener opener);

  bool canLaunch(const std::string& url) const override;
  async::Task<bool> launch(std::string url) override;

  // The desktop's default handler for the URL's scheme.
  static async::Task<bool> openWithDesktop(std::string url);

 private:
  Opener opener_;
};

}  // namespace quorlen::services
