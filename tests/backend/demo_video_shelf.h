#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorlen::test {

// The bulk of the demo's videos beside the hand-written ones of the
// catalogue, so every tenant's feed runs to three pages of ten.
struct ShelfVideo {
  std::string id;
  std::string title;
  std::vector<std::string> tags;
  std::string creatorId;
  std::string creatorName;
  std::int64_t likes = 0;
  std::int64_t commentsCount = 0;
  std::int64_t views = 0;
  bool assigned = false;
  // A learner's quick tip ("Dicas Rápidas").
  bool ugc = false;
  bool allowComments = true;
};

// The records of tenant 0 (public), 1 (Acme, b2b) or 2 (Chef Club, niche).
std::vector<ShelfVideo> demoVideoShelf(std::size_t tenant);

}  // namespace quorlen::test
