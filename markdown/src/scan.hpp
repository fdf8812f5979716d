// Skipping ordinary bytes fast: the hot loop of the inline pass and of the
// escaping writer, sixteen bytes at a time where SSE2 is there.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace markdown::detail {

// The first byte in [p, end) that is one of `set` (which `table` marks too).
inline const char *find_special(const char *p, const char *end, std::string_view set,
                                const std::array<bool, 256> &table) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i hits = _mm_setzero_si128();
    for (const char c : set) {
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(c)));
    }
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) {
      return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
    p += 16;
  }
#else
  (void)set;
#endif
  while (p < end && !table[static_cast<unsigned char>(*p)]) {
    ++p;
  }
  return p;
}

constexpr std::array<bool, 256> byte_table(std::string_view set) {
  std::array<bool, 256> table{};
  for (const char c : set) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}

} // namespace markdown::detail
