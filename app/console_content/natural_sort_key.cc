/*
 * Turns a title into a lower-cased copy and a list of runs, then orders two titles run by run. The
 * constructor does the costly lowering and cutting; comparing only reads finished keys. Runs are
 * offsets into the copy, not pointers, so they hold when a key is copied or moved.
 */
#include "app/console_content/natural_sort_key.h"

#include <glib.h>

#include <algorithm>

namespace quorlen::app {
namespace {

bool naturalIsDigit(char c) { return c >= '0' && c <= '9'; }

std::string naturalLower(std::string_view text) {
  // The length is passed because a string_view need not end in a null byte.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    gchar* lowered = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string result(lowered);
    g_free(lowered);
    return result;
  }
  // Not UTF-8: only ASCII letters change.
  std::string result(text);
  for (char& c : result) c = g_ascii_tolower(c);
  return result;
}

int naturalSign(int value) { return (value > 0) - (value < 0); }

int naturalCompareDigits(std::string_view a, std::string_view b) {
  auto significant = [](std::string_view digits) {
    // A run of zeros alone becomes empty, so "0" and "000" are equal.
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : digits.substr(first);
  };
  a = significant(a);
  b = significant(b);
  // "010" shrinks to "10", which beats "9" by length before a digit is read.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return naturalSign(a.compare(b));
}

}  // namespace

NaturalSortKey::NaturalSortKey(std::string_view title) : lowered_(naturalLower(title)) {
  std::size_t i = 0;
  while (i < lowered_.size()) {
    const bool digits = naturalIsDigit(lowered_[i]);
    std::size_t end = i + 1;
    while (end < lowered_.size() && naturalIsDigit(lowered_[end]) == digits) ++end;
    // "Aula 10" gives {0, 5, false} for "aula " and {5, 2, true} for "10".
    runs_.push_back({i, end - i, digits});
    i = end;
  }
}

int NaturalSortKey::compare(const NaturalSortKey& a, const NaturalSortKey& b) {
  const std::size_t common = std::min(a.runs_.size(), b.runs_.size());
  for (std::size_t i = 0; i < common; ++i) {
    const Run& x = a.runs_[i];
    const Run& y = b.runs_[i];
    // std::string_view compares chars as unsigned: UTF-8 byte order is code point order.
    const int order =
        x.digits && y.digits ? naturalCompareDigits(a.run(x), b.run(y)) : naturalSign(a.run(x).compare(b.run(y)));
    if (order != 0) return order;
  }
  if (a.runs_.size() == b.runs_.size()) return 0;
  return a.runs_.size() < b.runs_.size() ? -1 : 1;
}

}  // namespace quorlen::app
