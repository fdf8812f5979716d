// The Unicode classes CommonMark needs, from utf8proc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace markdown::detail {

// The four below answer for ASCII, most of any text, inline, in the inline
// pass's loop over delimiter runs; beyond ASCII they call these.
char32_t decode_before(std::string_view text, std::size_t at);
char32_t decode_at(std::string_view text, std::size_t at);
bool is_non_ascii_whitespace(char32_t c);
bool is_non_ascii_punctuation(char32_t c);

// The code point that ends just before `at`, or U+000A at the start (the
// start of a text counts as a line ending for flanking rules).
inline char32_t code_point_before(std::string_view text, std::size_t at) {
  if (at == 0) {
    return U'\n';
  }
  const auto byte = static_cast<unsigned char>(text[at - 1]);
  return byte < 0x80 ? byte : decode_before(text, at);
}

// The code point that starts at `at`, or U+000A at the end.
inline char32_t code_point_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) {
    return U'\n';
  }
  const auto byte = static_cast<unsigned char>(text[at]);
  return byte < 0x80 ? byte : decode_at(text, at);
}

// The ASCII characters of a class as bits, those below 64 and those from 64
// on: a test is then a shift, where a chain of comparisons took a dozen
// instructions, twice for each delimiter run.
struct AsciiClass {
  std::uint64_t low = 0;
  std::uint64_t high = 0;

  constexpr AsciiClass with(char first, char last) const {
    AsciiClass result = *this;
    for (unsigned c = static_cast<unsigned char>(first); c <= static_cast<unsigned char>(last);
         ++c) {
      (c < 64 ? result.low : result.high) |= std::uint64_t{1} << (c % 64);
    }
    return result;
  }
  [[nodiscard]] constexpr bool has(char32_t c) const {
    return (((c < 64 ? low : high) >> (c % 64)) & 1U) != 0;
  }
};

inline constexpr AsciiClass ASCII_WHITESPACE =
    AsciiClass{}.with(' ', ' ').with('\t', '\n').with('\f', '\r');
inline constexpr AsciiClass ASCII_PUNCTUATION =
    AsciiClass{}.with('!', '/').with(':', '@').with('[', '`').with('{', '~');

inline bool is_unicode_whitespace(char32_t c) {
  return c < 0x80 ? ASCII_WHITESPACE.has(c) : is_non_ascii_whitespace(c);
}

inline bool is_unicode_punctuation(char32_t c) {
  return c < 0x80 ? ASCII_PUNCTUATION.has(c) : is_non_ascii_punctuation(c);
}

// Appends the UTF-8 form of `c` (U+FFFD for invalid ones) to `out`.
void append_utf8(std::string &out, char32_t c);

// The link-label form of `label`: Unicode case folding, runs of spaces, tabs
// and line ends collapsed to one space, none at either end.
std::string normalize_label(std::string_view label);
// The same into `out`, whose room is reused: a lookup allocates nothing.
void normalize_label(std::string_view label, std::string &out);

} // namespace markdown::detail
