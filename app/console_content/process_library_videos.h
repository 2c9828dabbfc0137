#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorlen::app {

// The video library as listed: the records whose title or a tag contains the
// trimmed, lower-cased search text (all of them for a text of blanks), in
// the order of `sortBy`: "title_asc" (natural order, the default for an
// unknown key), "title_desc" (its reverse), "newest" (the server's order) or
// "oldest" (the server's order reversed). Title sorts are stable and build
// one sort key per record. The given list is never reordered.
std::vector<std::shared_ptr<nlohmann::json>> processLibraryVideos(
    const std::vector<std::shared_ptr<nlohmann::json>>& videos, const std::string& searchQuery,
    const std::string& sortBy);

}  // namespace quorlen::app
