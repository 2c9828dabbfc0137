#pragma once

#include <string_view>

namespace quorlen::app {

// The natural title order of the video library: "Aula 2" before "Aula 10",
// letter case ignored. Negative, zero or positive as `a` sorts before, with
// or after `b`. A sort of many titles should build one NaturalSortKey per
// title instead.
int naturalCompare(std::string_view a, std::string_view b);

}  // namespace quorlen::app
