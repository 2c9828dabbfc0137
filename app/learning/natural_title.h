#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorlen::app {

// A title cut for natural ordering: maximal runs of ASCII digits and runs of
// anything else. Cutting is the costly part (lower-casing, UTF-16), so an
// ordering cuts each title once and compares the cut forms.
class NaturalTitle {
 public:
  explicit NaturalTitle(std::string_view title);

  // Three-way: runs that both fit a signed 64-bit integer compare as numbers,
  // any other pair as lower-cased text by UTF-16 code units; when one title
  // runs out of runs, the one with fewer comes first.
  static int compare(const NaturalTitle& a, const NaturalTitle& b);
  static int compare(std::string_view a, std::string_view b);

  std::size_t chunkCount() const { return chunks_.size(); }

 private:
  struct Chunk {
    bool isNumber = false;
    std::int64_t number = 0;
    std::u16string lower;
  };
  std::vector<Chunk> chunks_;
};

}  // namespace quorlen::app
