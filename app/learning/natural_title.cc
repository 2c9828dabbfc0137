/*
 * Cuts a title into alternating digit and non-digit runs so that titles sort by the value of their
 * numbers. For example, "Aula 2" becomes "aula " and 2, "Aula 10" becomes "aula " and 10; the
 * first runs are equal and 2 < 10 puts "Aula 2" first. An empty title has no runs and sorts before
 * any other.
 */
#include "app/learning/natural_title.h"

#include <algorithm>
#include <limits>

#include <glib.h>

#include "platform/async/glib_ptr.h"

namespace quorlen::app {
namespace {

bool naturalDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// Lower-cased as UTF-16. Digits are ASCII and lower-casing never makes or
// removes one, so cutting the lower-cased text gives the same runs.
std::u16string naturalLowerUtf16(std::string_view title) {
  // Invalid bytes are replaced first, because the GLib calls below expect valid UTF-8.
  auto valid = glib::CharsPtr::adopt(g_utf8_make_valid(title.data(), static_cast<gssize>(title.size())));
  auto lower = glib::CharsPtr::adopt(g_utf8_strdown(valid.get(), -1));
  glong length = 0;
  auto units = glib::FreePtr<gunichar2>::adopt(g_utf8_to_utf16(lower.get(), -1, nullptr, &length, nullptr));
  if (!units) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(units.get()), static_cast<std::size_t>(length));
}

}  // namespace

NaturalTitle::NaturalTitle(std::string_view title) {
  const std::u16string text = naturalLowerUtf16(title);
  std::size_t start = 0;
  while (start < text.size()) {
    const bool digits = naturalDigit(text[start]);
    std::size_t end = start;
    while (end < text.size() && naturalDigit(text[end]) == digits) ++end;
    Chunk chunk;
    chunk.lower = text.substr(start, end - start);
    if (digits) {
      // A run too long for 64 bits stays text.
      std::uint64_t value = 0;
      bool fits = true;
      constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      for (char16_t unit : chunk.lower) {
        const std::uint64_t digit = unit - u'0';
        // Tests before multiplying, so value cannot overflow. At 922337203685477580 a next digit 7
        // still fits, reaching the signed maximum, while 8 lowers the limit to 922337203685477579
        // and is refused.
        if (value > (kMax - digit) / 10) {
          fits = false;
          break;
        }
        value = value * 10 + digit;
      }
      chunk.isNumber = fits;
      chunk.number = fits ? static_cast<std::int64_t>(value) : 0;
    }
    chunks_.push_back(std::move(chunk));
    start = end;
  }
}

int NaturalTitle::compare(const NaturalTitle& a, const NaturalTitle& b) {
  const std::size_t common = std::min(a.chunks_.size(), b.chunks_.size());
  for (std::size_t i = 0; i < common; ++i) {
    const Chunk& x = a.chunks_[i];
    const Chunk& y = b.chunks_[i];
    if (x.isNumber && y.isNumber) {
      if (x.number != y.number) return x.number < y.number ? -1 : 1;
      // Equal values count as equal however they are written, so "07" and "7" tie here and later
      // runs decide.
      continue;
    }
    // Also reached when one run is a number and the other is not, which is why number runs keep
    // their text.
    const int order = x.lower.compare(y.lower);
    if (order != 0) return order < 0 ? -1 : 1;
  }
  if (a.chunks_.size() == b.chunks_.size()) return 0;
  return a.chunks_.size() < b.chunks_.size() ? -1 : 1;
}

int NaturalTitle::compare(std::string_view a, std::string_view b) { return compare(NaturalTitle(a), NaturalTitle(b)); }

}  // namespace quorlen::app
