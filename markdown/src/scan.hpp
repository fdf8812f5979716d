// Skipping ordinary bytes fast: the hot loops of the inline pass and of the
// escaping writer, sixteen bytes at a time where SSE2 is there.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// SSSE3 is not assumed: the search that needs it is compiled for it alone
// and chosen when the processor has it.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <tmmintrin.h>
#define MARKDOWN_SSSE3_SEARCH 1
#endif

namespace markdown::detail {

#if defined(__SSE2__)
// The bytes of `x` from `low` to `high`, both ASCII, as 0xFF.
inline __m128i bytes_in_range(__m128i x, char low, char high) {
  return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(low - 1))),
                       _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(high + 1))));
}
#endif

// How many spaces open [p, end), sixteen bytes at a time where SSE2 is
// there: code and the items of lists are indented by many.
inline std::size_t count_spaces(const char *p, const char *end) {
  const char *const start = p;
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const unsigned others =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')))) &
        0xFFFFU;
    if (others != 0) {
      return static_cast<std::size_t>(p - start) + static_cast<std::size_t>(__builtin_ctz(others));
    }
    p += 16;
  }
#endif
  while (p < end && *p == ' ') {
    ++p;
  }
  return static_cast<std::size_t>(p - start);
}

// The first byte in [p, end) that `table` marks, where [begin, p) may be
// read too. The marked bytes are ASCII punctuation and controls, so letters,
// digits, spaces and the bytes of non-ASCII characters (most of any text) are
// passed over sixteen at a time without a look at the table. The last piece
// is read as the sixteen bytes that end at `end` when there are that many.
inline const char *find_special(const char *begin, const char *p, const char *end,
                                const std::array<bool, 256> &table) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // The bytes of the sixteen at `at` that may be marked, as bits.
  const auto candidates_at = [&](const char *at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    __m128i ordinary = _mm_cmplt_epi8(chunk, zero); // bytes 0x80 and up
    ordinary = _mm_or_si128(ordinary, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')));
    ordinary = _mm_or_si128(ordinary, bytes_in_range(chunk, '0', '9'));
    ordinary = _mm_or_si128(ordinary, bytes_in_range(chunk, 'A', 'Z'));
    ordinary = _mm_or_si128(ordinary, bytes_in_range(chunk, 'a', 'z'));
    return static_cast<unsigned>(~_mm_movemask_epi8(ordinary)) & 0xFFFFU;
  };
  const auto first_marked = [&](const char *at, unsigned candidates) -> const char * {
    while (candidates != 0) {
      const int i = __builtin_ctz(candidates);
      if (table[static_cast<unsigned char>(at[i])]) {
        return at + i;
      }
      candidates &= candidates - 1;
    }
    return nullptr;
  };
  while (end - p >= 16) {
    if (const char *found = first_marked(p, candidates_at(p))) {
      return found;
    }
    p += 16;
  }
  if (p < end && end - begin >= 16) {
    const auto skipped = static_cast<unsigned>(16 - (end - p)); // bytes already looked at
    const char *found = first_marked(end - 16, candidates_at(end - 16) >> skipped << skipped);
    return found != nullptr ? found : end;
  }
#else
  static_cast<void>(begin);
#endif
  while (p < end && !table[static_cast<unsigned char>(*p)]) {
    ++p;
  }
  return p;
}

// The first byte in [p, end) that is one of `Bytes`, where [begin, p) may be
// read too. For a set of a few bytes, rare in text: each is compared
// exactly, so ordinary punctuation costs nothing, unlike with find_special.
// The last piece is read as the sixteen bytes that end at `end` when there
// are that many, so that no byte goes through the slow loop.
template <char... Bytes>
inline const char *find_byte_of(const char *begin, const char *p, const char *end) {
#if defined(__SSE2__)
  const auto mask_of = [](__m128i chunk) {
    __m128i found = _mm_setzero_si128();
    ((found = _mm_or_si128(found, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(Bytes)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(found));
  };
  const auto matches = [&mask_of](const char *at) {
    return mask_of(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)));
  };
  while (end - p >= 16) {
    if (const unsigned mask = matches(p); mask != 0) {
      return p + __builtin_ctz(mask);
    }
    p += 16;
  }
  if (p < end && end - begin >= 16) {
    const auto skipped = static_cast<unsigned>(16 - (end - p)); // bytes already looked at
    const unsigned mask = matches(end - 16) >> skipped;
    return mask != 0 ? p + __builtin_ctz(mask) : end;
  }
  // A short text (most between two constructs are) is looked at whole: its
  // first and last eight or four bytes, which overlap, side by side. Found
  // ones are rare, and placed by the loop below.
  if (end - p >= 8) {
    const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
    const __m128i last = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(end - 8));
    if (mask_of(_mm_unpacklo_epi64(first, last)) == 0) {
      return end;
    }
  } else if (end - p >= 4) {
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, end - 4, 4);
    if (mask_of(_mm_set_epi32(last, last, last, first)) == 0) {
      return end;
    }
  }
#else
  static_cast<void>(begin);
#endif
  while (p < end && ((*p != Bytes) && ...)) {
    ++p;
  }
  return p;
}

#if defined(__SSE2__)
// Passes over the 64-byte blocks from `p` on in which `found_in` (what it
// looks for among the sixteen bytes at a place, as bytes of 0xFF) finds
// nothing, one test a block, while it may read `reach` bytes from a block's
// start; returns where the first other block starts.
template <typename FoundIn>
inline const char *skip_blocks(const char *p, const char *end, std::ptrdiff_t reach,
                               FoundIn found_in) {
  while (end - p >= reach) {
    const __m128i any = _mm_or_si128(_mm_or_si128(found_in(p), found_in(p + 16)),
                                     _mm_or_si128(found_in(p + 32), found_in(p + 48)));
    if (_mm_movemask_epi8(any) != 0) {
      break;
    }
    p += 64;
  }
  return p;
}
#endif

// Which of the 64 bytes at `p` are one of `Bytes`, as the bits of a word.
template <char... Bytes> inline std::uint64_t bytes_in_64(const char *p) {
#if defined(__SSE2__)
  const auto mask_of = [p](int at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
    __m128i found = _mm_setzero_si128();
    ((found = _mm_or_si128(found, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(Bytes)))), ...);
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(found)));
  };
  return mask_of(0) | (mask_of(16) << 16U) | (mask_of(32) << 32U) | (mask_of(48) << 48U);
#else
  std::uint64_t bits = 0;
  for (unsigned i = 0; i < 64; ++i) {
    bits |= static_cast<std::uint64_t>(((p[i] == Bytes) || ...)) << i;
  }
  return bits;
#endif
}

// Passes over the 64-byte blocks from `p` on that hold none of `Bytes`, four
// loads and one test a block; where the first block that may hold one
// starts, or where fewer than 64 bytes are left. For a long text in which
// they are rare or absent: find_byte_of then places the first one.
template <char... Bytes> inline const char *skip_blocks_without(const char *p, const char *end) {
#if defined(__SSE2__)
  return skip_blocks(p, end, 64, [](const char *at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    __m128i found = _mm_setzero_si128();
    ((found = _mm_or_si128(found, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(Bytes)))), ...);
    return found;
  });
#else
  static_cast<void>(end);
  return p;
#endif
}

// The first byte from `at` on that is a control, a space, DEL or one of
// `Bytes`: where a link destination or an autolink's URI ends or needs a
// look. Letters, signs and the bytes of non-ASCII characters (the rest of a
// URL) are passed over sixteen at a time.
template <char... Bytes>
inline std::size_t find_space_control_or(std::string_view text, std::size_t at) {
#if defined(__SSE2__)
  const auto stops_at = [&text](std::size_t from) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + from));
    // Unsigned: up to the space, controls included; 0x80 and up pass.
    __m128i stop = _mm_cmpeq_epi8(_mm_min_epu8(chunk, _mm_set1_epi8(' ')), chunk);
    stop = _mm_or_si128(stop, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\x7F')));
    ((stop = _mm_or_si128(stop, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(Bytes)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(stop));
  };
  while (text.size() - at >= 16) {
    if (const unsigned mask = stops_at(at); mask != 0) {
      return at + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    at += 16;
  }
  // The rest in the last sixteen bytes, those already looked at shifted
  // out: a link often ends its paragraph.
  if (at < text.size() && text.size() >= 16) {
    const std::size_t last = text.size() - 16;
    const unsigned mask = stops_at(last) >> (at - last);
    return mask != 0 ? at + static_cast<std::size_t>(__builtin_ctz(mask)) : text.size();
  }
#endif
  for (; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c <= ' ' || c == 0x7F || ((text[at] == Bytes) || ...)) {
      break;
    }
  }
  return at;
}

// Where the two bytes `First` `Second` first stand side by side in `text`
// from `from` on, or npos. A search for the first byte alone stops at every
// one of them: "]" closes every link, and "]:" only a definition.
template <char First, char Second>
inline std::size_t find_pair(std::string_view text, std::size_t from) {
  const char *const begin = text.data();
  const char *const end = begin + text.size();
  const char *p = begin + std::min(from, text.size());
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(First);
  const __m128i second = _mm_set1_epi8(Second);
  // The pairs that start among the sixteen bytes at `at`, as bytes of 0xFF.
  const auto pairs_at = [&](const char *at) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 1));
    return _mm_and_si128(_mm_cmpeq_epi8(here, first), _mm_cmpeq_epi8(after, second));
  };
  // The search goes through a whole text, where pairs are rare: the blocks
  // of 64 bytes without one (and the byte after) cost one test each.
  p = skip_blocks(p, end, 65, pairs_at);
  while (end - p >= 17) {
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(pairs_at(p))); mask != 0) {
      return static_cast<std::size_t>(p - begin) + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    p += 16;
  }
#endif
  for (; end - p >= 2; ++p) {
    if (p[0] == First && p[1] == Second) {
      return static_cast<std::size_t>(p - begin);
    }
  }
  return std::string_view::npos;
}

// A set of ASCII bytes, also as the bits that the SSSE3 search looks up by
// half-byte: bit h of `by_low_half[l]` stands for the byte 16 * h + l.
struct ByteSet {
  std::array<bool, 256> table{};
  std::array<std::uint8_t, 16> by_low_half{};
};

constexpr ByteSet byte_set(std::string_view bytes) {
  ByteSet set;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    set.table[byte] = true;
    set.by_low_half[byte & 15U] =
        static_cast<std::uint8_t>(set.by_low_half[byte & 15U] | (1U << (byte >> 4U)));
  }
  return set;
}

// A '.', '-' or '!' that the next byte does not continue ("...", "--",
// "![") starts nothing: the search passes it over, where handing it back
// costs a round of the inline pass for each full stop of a text.
inline bool starts_nothing(const char *at, const char *end) {
  const char c = *at;
  if (c != '.' && c != '-' && c != '!') {
    return false;
  }
  return at + 1 == end || at[1] != (c == '!' ? '[' : c);
}

// Which of the bytes from `p` on, 64 at most and none from `end` on, are in
// the set, as the bits of a word; [begin, p) may be read too.
using MarksOf = std::uint64_t (*)(const char *begin, const char *p, const char *end,
                                  const ByteSet &set);

// With find_special, for processors without the searches below.
inline std::uint64_t marks_of_table(const char *begin, const char *p, const char *end,
                                    const ByteSet &set) {
  const char *const limit = end - p > 64 ? p + 64 : end;
  std::uint64_t marks = 0;
  for (const char *at = find_special(begin, p, limit, set.table); at < limit;
       at = find_special(begin, at + 1, limit, set.table)) {
    marks |= std::uint64_t{1} << static_cast<unsigned>(at - p);
  }
  return marks;
}

#if defined(MARKDOWN_SSSE3_SEARCH)
// The bytes of the sixteen at `at` that are in the set, as bits: each is
// looked up by its two halves, one shuffle each. Bytes from 0x80 on are in
// no set.
[[gnu::target("ssse3")]] inline unsigned marked_in(const char *at, __m128i by_low_half) {
  const __m128i bit_of_high_half =
      _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, static_cast<char>(128), 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i low_halves = _mm_set1_epi8(0x0F);
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
  const __m128i low = _mm_shuffle_epi8(by_low_half, _mm_and_si128(chunk, low_halves));
  const __m128i high =
      _mm_shuffle_epi8(bit_of_high_half, _mm_and_si128(_mm_srli_epi16(chunk, 4), low_halves));
  const __m128i outside = _mm_cmpeq_epi8(_mm_and_si128(low, high), _mm_setzero_si128());
  return ~static_cast<unsigned>(_mm_movemask_epi8(outside)) & 0xFFFFU;
}

[[gnu::target("ssse3")]] inline std::uint64_t marked_in_64(const char *at, __m128i by_low_half) {
  return static_cast<std::uint64_t>(marked_in(at, by_low_half)) |
         static_cast<std::uint64_t>(marked_in(at + 16, by_low_half)) << 16U |
         static_cast<std::uint64_t>(marked_in(at + 32, by_low_half)) << 32U |
         static_cast<std::uint64_t>(marked_in(at + 48, by_low_half)) << 48U;
}

// The set's bytes found exactly, so that punctuation outside the set costs
// nothing. Short of 64 bytes before `end`, the piece is read as the bytes
// that end there when the text has that many. Compiled for SSSE3 alone, and
// never inlined into code compiled without it.
[[gnu::target("ssse3")]] inline std::uint64_t marks_of_ssse3(const char *begin, const char *p,
                                                             const char *end, const ByteSet &set) {
  const __m128i by_low_half =
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(set.by_low_half.data()));
  const std::ptrdiff_t left = end - p;
  if (left >= 64) {
    return marked_in_64(p, by_low_half);
  }
  if (left <= 0) {
    return 0;
  }
  if (end - begin >= 64) {
    return marked_in_64(end - 64, by_low_half) >> static_cast<unsigned>(64 - left);
  }
  std::uint64_t marks = 0;
  std::ptrdiff_t at = 0;
  for (; left - at >= 16; at += 16) {
    marks |= static_cast<std::uint64_t>(marked_in(p + at, by_low_half))
             << static_cast<unsigned>(at);
  }
  if (at == left) {
    return marks;
  }
  if (end - begin >= 16) {
    const unsigned last =
        marked_in(end - 16, by_low_half) >> static_cast<unsigned>(16 - (left - at));
    return marks | static_cast<std::uint64_t>(last) << static_cast<unsigned>(at);
  }
  for (; at < left; ++at) {
    marks |= static_cast<std::uint64_t>(set.table[static_cast<unsigned char>(p[at])])
             << static_cast<unsigned>(at);
  }
  return marks;
}

inline bool has_ssse3() {
  static const bool has = [] {
    __builtin_cpu_init(); // may be asked before the constructors that would run it
    return __builtin_cpu_supports("ssse3");
  }();
  return has;
}

inline MarksOf best_marks_of() {
  return has_ssse3() ? marks_of_ssse3 : marks_of_table;
}
#else
inline bool has_ssse3() {
  return false;
}

inline MarksOf best_marks_of() {
  return marks_of_table;
}
#endif

// Where the bytes of a set stand in one text, 64 at a time. The inline pass
// asks for the next one after each construct, and constructs stand a few
// bytes apart: the bits of one window answer several questions, where a
// search from each place looked at its sixteen bytes again each time.
class SpecialSearch {
public:
  explicit SpecialSearch(MarksOf marks_of = best_marks_of()) : marks_of_(marks_of) {}

  // Before the first search in a text, or in another one.
  void reset() { window_ = NO_WINDOW; }

  // The first byte of `set` at or after `from` in `text` that may start
  // something (a lone '.', '-' or '!' does not), or the text's size.
  std::size_t find(std::string_view text, std::size_t from, const ByteSet &set) {
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    while (from < text.size()) {
      if (from < window_ || from - window_ >= 64) {
        window_ = from;
        marks_ = marks_of_(begin, begin + from, end, set);
      }
      for (std::uint64_t marks = marks_ & (~std::uint64_t{0} << (from - window_)); marks != 0;
           marks &= marks - 1) {
        const std::size_t at = window_ + static_cast<std::size_t>(__builtin_ctzll(marks));
        if (!starts_nothing(begin + at, end)) {
          return at;
        }
      }
      from = window_ + 64;
    }
    return text.size();
  }

private:
  static constexpr std::size_t NO_WINDOW = SIZE_MAX;
  MarksOf marks_of_;
  std::size_t window_ = NO_WINDOW; // where the bits of `marks_` start
  std::uint64_t marks_ = 0;
};

} // namespace markdown::detail
