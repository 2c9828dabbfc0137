#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/core/models/video_model.h"
#include "platform/http/request.h"
#include "platform/http/response.h"

namespace quorlen::services {
class ApiService;
}

namespace quorlen::app {

// One page of the feed: which request a selection sends, and how its reply
// becomes videos. Widget-free, so the decoding can be measured alone.
class FeedPage {
 public:
  static constexpr int kLimit = 10;
  static constexpr const char* kDiscover = "Descobrir";
  static constexpr const char* kOfficialTracks = "Trilhas Oficiais";
  static constexpr const char* kQuickTips = "Dicas Rápidas";
  static constexpr const char* kFollowing = "Seguindo";
  static constexpr const char* kAssigned = "Atribuídos";

  struct Selection {
    std::string feed;
    std::optional<std::string> tag;
    std::optional<std::string> query;
  };

  // "Descobrir" and "Trilhas Oficiais" are the same request under two labels.
  static bool isDiscovery(const std::string& feed);

  // GET of `page` (from 1), ten videos; "Authorization" only with a token,
  // "x-api-key" only with a tenant key.
  static http::Request request(const services::ApiService& api, const Selection& selection, int page,
                               std::optional<std::string> token, std::optional<std::string> apiKey);

  struct Decoded {
    std::vector<VideoModel> videos;
    // Records in the reply, the skipped ones included: a full page means
    // another may follow.
    std::size_t records = 0;
  };

  // A 200 reply's JSON list as videos. Throws http::DecodeError when the body
  // is not a list; a record that does not decode is logged and skipped.
  static Decoded decode(const http::Response& reply);
};

}  // namespace quorlen::app
