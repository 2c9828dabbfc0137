/*
 * Turns a feed selection into a page request and the reply into videos. Both steps are static and
 * keep no state, so the caller tracks the page number.
 */
#include "app/feed/feed_page.h"

#include "app/core/services/api_service.h"
#include "platform/http/url.h"
#include "platform/log/log.h"

namespace quorlen::app {

// Works by exclusion: a name not listed here counts as discovery.
bool FeedPage::isDiscovery(const std::string& feed) {
  return feed != kFollowing && feed != kAssigned && feed != kQuickTips;
}

http::Request FeedPage::request(const services::ApiService& api, const Selection& selection, int page,
                                std::optional<std::string> token, std::optional<std::string> apiKey) {
  const bool following = selection.feed == kFollowing;
  http::Url url(following ? api.followingVideosUrl() : api.videosUrl());
  // Tag and search text go out only for discovery feeds. "Atribuídos" on page 2 sends
  // filter=assigned, page=2 and limit=10, even if a tag is set.
  if (selection.feed == kAssigned) {
    url.query("filter", "assigned");
  } else if (selection.feed == kQuickTips) {
    url.query("filter", "ugc");
  } else if (!following) {
    if (selection.tag) url.query("tag", *selection.tag);
    if (selection.query) url.query("q", *selection.query);
  }
  url.query("page", std::to_string(page));
  url.query("limit", std::to_string(kLimit));
  http::Request request("GET", url.str());
  request.headers = api.getHeaders(std::move(token), std::move(apiKey));
  return request;
}

FeedPage::Decoded FeedPage::decode(const http::Response& reply) {
  const nlohmann::json list = reply.jsonList();
  Decoded decoded;
  // Counted before decoding: ten records with one unreadable give records 10 and nine videos.
  decoded.records = list.size();
  std::vector<VideoModel>& videos = decoded.videos;
  videos.reserve(list.size());
  // One record the client cannot read must not hide the others.
  for (std::size_t at = 0; at < list.size(); ++at) {
    try {
      videos.push_back(VideoModel::fromJson(list[at]));
    } catch (const std::exception& e) {
      log::warning("Vídeo ignorado na posição " + std::to_string(at) + " da página: " + e.what());
    }
  }
  return decoded;
}

}  // namespace quorlen::app
