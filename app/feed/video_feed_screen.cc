#include "app/feed/video_feed_screen.h"

#include "app/core/locator/service_locator.h"
#include "app/core/models/video_model.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/feed/video_player_item.h"
#include "platform/http/client.h"
#include "platform/log/log.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {

VideoFeedScreen::VideoFeedScreen(AppConfig config) : PlaceholderScreen("VideoFeedScreen"), config_(std::move(config)) {
  tasks_.spawn(loadFirstVideo());
}

VideoFeedScreen::~VideoFeedScreen() {
  tasks_.cancelAll();
  if (item_) remove(*item_);
}

async::Task<void> VideoFeedScreen::loadFirstVideo() {
  std::shared_ptr<services::ApiService> api = sl().get<services::ApiService>();
  std::shared_ptr<services::AuthService> auth = sl().get<services::AuthService>();
  std::optional<VideoModel> first;
  try {
    http::Request request("GET", api->videosUrl());
    std::optional<std::string> key;
    if (!auth->currentApiKey().empty()) key = auth->currentApiKey();
    request.headers = api->getHeaders(auth->getToken(), key);
    http::Client client;
    async::Task<http::Response> sending = client.send(std::move(request));
    http::Response reply = co_await sending;
    if (reply.status() == 200) {
      const nlohmann::json list = reply.jsonList();
      if (!list.empty()) first = VideoModel::fromJson(list.front());
    } else {
      log::error("Error loading the feed: status " + std::to_string(reply.status()));
    }
  } catch (const std::exception& e) {
    log::error(std::string("Error loading the feed: ") + e.what());
  }
  if (!first) co_return;
  VideoPlayerItem::Params params;
  params.config = config_;
  params.video = *first;
  params.isActive = true;
  params.playIntro = false;
  item_ = std::make_unique<VideoPlayerItem>(std::move(params));
  // The screen's name stays for the routing; the video takes the page.
  for (Gtk::Widget* child : get_children()) {
    child->set_no_show_all(true);
    child->hide();
  }
  pack_start(*item_, Gtk::PACK_EXPAND_WIDGET);
  item_->show();
}

}  // namespace quorlen::app
