#pragma once

#include <string>

namespace quorlen::text {

// Progress shown as a whole percentage: the ratio times 100, cut toward
// zero, so 0.999 reads 99 and only a finished task reads 100.
class Percentage {
 public:
  // 0.29 gives 29, not the 28 of 28.999… that the multiplication leaves;
  // below zero, not a number or infinite gives 0.
  static int of(double ratio);
  // of(ratio) followed by "%".
  static std::string text(double ratio);
};

}  // namespace quorlen::text
