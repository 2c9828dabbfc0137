#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorlen::app {

// A title made ready for the natural title order: lower-cased (Unicode, by
// GLib) and cut into maximal runs of the digits 0-9 and of other characters.
// Built once per title, so that a sort does not lower-case and cut the same
// title again at every comparison.
//
// Digit runs compare by value whatever their length (leading zeros skipped,
// then the longer run is the larger, then digit by digit), so "7" equals
// "007" and the order stays a strict weak order for runs past 64 bits. Any
// other pair of runs compares by code point: on UTF-8 this is plain byte
// order. It differs from UTF-16 code-unit order only for characters outside
// the Basic Multilingual Plane, which UTF-16 puts below U+E000..U+FFFF.
class NaturalSortKey {
 public:
  explicit NaturalSortKey(std::string_view title);

  // Negative, zero or positive as `a` sorts before, with or after `b`; when
  // every common run is equal, fewer runs come first.
  static int compare(const NaturalSortKey& a, const NaturalSortKey& b);

  std::size_t runCount() const { return runs_.size(); }

 private:
  struct Run {
    std::size_t begin;
    std::size_t length;
    bool digits;
  };

  std::string_view run(const Run& r) const { return std::string_view(lowered_).substr(r.begin, r.length); }

  std::string lowered_;
  std::vector<Run> runs_;
};

}  // namespace quorlen::app
