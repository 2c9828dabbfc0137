#include "app/console/csv_formula_guard.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quorlen::app {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr size_t kGuardBlock = 64;
// How far ahead the scan asks for its input.
constexpr size_t kGuardPrefetch = 2048;

// Bit masks of one block, bit k for its byte k.
enum GuardMark {
  kQuoteMarks,    // '"'
  kBreakMarks,    // the separator or '\n'
  kFormulaMarks,  // =, +, -, @, tab or '\r'
  kGuardMarkCount
};
using GuardMarks = std::array<uint64_t, kGuardMarkCount>;

bool startsFormula(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

// A line ends at "\n" or "\r\n" outside quotes; a lone "\r" is content.
bool isLineEnd(std::string_view csv, size_t at) {
  return csv[at] == '\n' || (csv[at] == '\r' && at + 1 < csv.size() && csv[at + 1] == '\n');
}

// The marks of `count` (at most 64) bytes; the bits past them stay clear.
GuardMarks guardMarksOf(const char* bytes, size_t count, char separator) {
  GuardMarks marks{};
  for (size_t k = 0; k < count; ++k) {
    const char c = bytes[k];
    marks[kQuoteMarks] |= uint64_t{c == '"'} << k;
    marks[kBreakMarks] |= uint64_t{c == separator || c == '\n'} << k;
    marks[kFormulaMarks] |= uint64_t{startsFormula(c)} << k;
  }
  return marks;
}

// Bit k: whether an odd number of the bits 0..k of `x` are set.
uint64_t quoteParity(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// The marks and quote parity of one 64-byte block, in the widest form the
// processor has: the scan is bound by these steps, not by memory.
struct PortableBlock {
  static GuardMarks marks(const char* bytes, char separator) { return guardMarksOf(bytes, kGuardBlock, separator); }
  static uint64_t parity(uint64_t quotes) { return quoteParity(quotes); }
};

#if defined(__x86_64__)
// One compare finds two formula starts where they differ in one bit only:
// tab 0x09 and CR 0x0D, '-' 0x2D and '=' 0x3D.
struct Sse2Block {
  [[gnu::always_inline]] static inline GuardMarks marks(const char* bytes, char separator) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i sep = _mm_set1_epi8(separator);
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i bit2 = _mm_set1_epi8(0x04);
    const __m128i tabOrCr = _mm_set1_epi8(0x0D);
    const __m128i bit4 = _mm_set1_epi8(0x10);
    const __m128i minusOrEquals = _mm_set1_epi8(0x3D);
    const __m128i plus = _mm_set1_epi8('+');
    const __m128i at = _mm_set1_epi8('@');
    GuardMarks marks{};
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
      const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(v, sep), _mm_cmpeq_epi8(v, lineFeed));
      const __m128i formulas = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(v, bit2), tabOrCr),
                                                         _mm_cmpeq_epi8(_mm_or_si128(v, bit4), minusOrEquals)),
                                            _mm_or_si128(_mm_cmpeq_epi8(v, plus), _mm_cmpeq_epi8(v, at)));
      marks[kQuoteMarks] |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)))} << (16 * k);
      marks[kBreakMarks] |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(breaks))} << (16 * k);
      marks[kFormulaMarks] |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(formulas))} << (16 * k);
    }
    return marks;
  }
  static uint64_t parity(uint64_t quotes) { return quoteParity(quotes); }
};

// Two 32-byte halves, and the parity as one carry-less multiplication by
// all ones.
struct Avx2Block {
  [[gnu::target("avx2,pclmul")]] static GuardMarks marks(const char* bytes, char separator) {
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i sep = _mm256_set1_epi8(separator);
    const __m256i lineFeed = _mm256_set1_epi8('\n');
    const __m256i bit2 = _mm256_set1_epi8(0x04);
    const __m256i tabOrCr = _mm256_set1_epi8(0x0D);
    const __m256i bit4 = _mm256_set1_epi8(0x10);
    const __m256i minusOrEquals = _mm256_set1_epi8(0x3D);
    const __m256i plus = _mm256_set1_epi8('+');
    const __m256i at = _mm256_set1_epi8('@');
    GuardMarks marks{};
    for (int k = 0; k < 2; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * k));
      const __m256i breaks = _mm256_or_si256(_mm256_cmpeq_epi8(v, sep), _mm256_cmpeq_epi8(v, lineFeed));
      const __m256i formulas =
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(_mm256_or_si256(v, bit2), tabOrCr),
                                          _mm256_cmpeq_epi8(_mm256_or_si256(v, bit4), minusOrEquals)),
                          _mm256_or_si256(_mm256_cmpeq_epi8(v, plus), _mm256_cmpeq_epi8(v, at)));
      marks[kQuoteMarks] |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, quote)))}
                            << (32 * k);
      marks[kBreakMarks] |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(breaks))} << (32 * k);
      marks[kFormulaMarks] |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(formulas))} << (32 * k);
    }
    return marks;
  }
  [[gnu::target("avx2,pclmul")]] static uint64_t parity(uint64_t quotes) {
    const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(quotes)),
                                                 _mm_set1_epi8(static_cast<char>(0xFF)), 0);
    return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
  }
};
#endif

// Exports run to tens of megabytes, so this reads 64 bytes at a time as bit
// masks. Inside and outside quotes follow from the parity of the quotes so far
// (a doubled quote flips it twice), once the quotes that are content are set
// aside: those from a quote that is not at a field's start (and not inside
// quotes) to the end of that field. The output is the input with apostrophes
// put in, so the bytes between two of them are copied in one go.
template <typename Block>
[[gnu::always_inline]] inline std::string neutraliseWith(std::string_view csv, char separator) {
  const char* const data = csv.data();
  const size_t size = csv.size();
  std::string out;
  out.reserve(size + size / 16);
  size_t copied = 0;  // data[0, copied) is in `out`
  const auto apostropheBefore = [&](size_t at) {
    out.append(data + copied, at - copied);
    out.push_back('\'');
    copied = at;
  };

  // What a block leaves to the next: whether its last byte is inside quotes
  // (all ones then), ends a field, is a quote, is a field's opening quote.
  uint64_t insideBefore = 0;
  uint64_t startBefore = uint64_t{1} << (csv.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0);
  uint64_t quoteBefore = 0;
  uint64_t openedBefore = 0;
  for (size_t base = 0; base < size; base += kGuardBlock) {
    const size_t count = std::min(kGuardBlock, size - base);
    __builtin_prefetch(data + std::min(base + kGuardPrefetch, size - 1));
    // A byte-order mark has none of the marked bytes: the first field starts after it.
    const GuardMarks marks =
        count == kGuardBlock ? Block::marks(data + base, separator) : guardMarksOf(data + base, count, separator);
    const uint64_t allBreaks = marks[kBreakMarks];
    const uint64_t formulas = marks[kFormulaMarks];

    uint64_t quotes = marks[kQuoteMarks];
    uint64_t inside = 0;
    uint64_t breaks = 0;
    uint64_t starts = 0;
    for (;;) {
      inside = Block::parity(quotes) ^ insideBefore;
      breaks = allBreaks & ~inside;
      starts = breaks << 1 | startBefore;
      // A run of quotes that starts outside quotes opens them only at a
      // field's start.
      const uint64_t stray = quotes & ~(quotes << 1 | quoteBefore) & inside & ~starts;
      if (stray == 0) break;
      // From the first such quote to its field's end the quotes are content.
      const uint64_t from = stray & -stray;
      const uint64_t fieldEnd = allBreaks & -from;
      quotes &= fieldEnd != 0 ? ~((fieldEnd & -fieldEnd) - from) : from - 1;
    }

    const uint64_t openers = starts & quotes;
    uint64_t unquoted = starts & formulas;
    // A field that starts with "\r\n" is empty.
    for (uint64_t left = unquoted; left != 0; left &= left - 1) {
      const size_t at = base + static_cast<size_t>(std::countr_zero(left));
      if (isLineEnd(csv, at)) unquoted &= ~(uint64_t{1} << (at - base));
    }
    const uint64_t quoted = (openers << 1 | openedBefore) & formulas;
    for (uint64_t left = unquoted | quoted; left != 0; left &= left - 1) {
      apostropheBefore(base + static_cast<size_t>(std::countr_zero(left)));
    }

    constexpr int kLast = kGuardBlock - 1;
    insideBefore = 0 - (inside >> kLast);
    startBefore = breaks >> kLast;
    quoteBefore = quotes >> kLast;
    openedBefore = openers >> kLast;
  }
  out.append(data + copied, size - copied);
  return out;
}

#if defined(__x86_64__)
std::string neutraliseSse2(std::string_view csv, char separator) { return neutraliseWith<Sse2Block>(csv, separator); }

[[gnu::target("avx2,pclmul"), gnu::flatten]] std::string neutraliseAvx2(std::string_view csv, char separator) {
  return neutraliseWith<Avx2Block>(csv, separator);
}

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul");
  return has;
}
#endif

}  // namespace

char CsvFormulaGuard::separatorOf(std::string_view csv) {
  if (csv.starts_with(kUtf8Bom)) csv.remove_prefix(kUtf8Bom.size());
  size_t commas = 0;
  size_t semicolons = 0;
  bool quoted = false;
  for (size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      if (isLineEnd(csv, i)) break;
      commas += c == ',';
      semicolons += c == ';';
    }
  }
  return semicolons > commas ? ';' : ',';
}

std::string CsvFormulaGuard::neutralise(std::string_view csv) {
  const char separator = separatorOf(csv);
#if defined(__x86_64__)
  return hasAvx2() ? neutraliseAvx2(csv, separator) : neutraliseSse2(csv, separator);
#else
  return neutraliseWith<PortableBlock>(csv, separator);
#endif
}

}  // namespace quorlen::app
