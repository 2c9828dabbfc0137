/*
 * Compares two titles once, through a temporary NaturalSortKey for each of them.
 */
#include "app/console_content/natural_compare.h"

#include "app/console_content/natural_sort_key.h"

namespace quorlen::app {

int naturalCompare(std::string_view a, std::string_view b) {
  return NaturalSortKey::compare(NaturalSortKey(a), NaturalSortKey(b));
}

}  // namespace quorlen::app
