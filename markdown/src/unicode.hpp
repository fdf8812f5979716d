// The Unicode classes CommonMark needs, from utf8proc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace markdown::detail {

// The code point that ends just before `at`, or U+000A at the start (the
// start of a text counts as a line ending for flanking rules).
char32_t code_point_before(std::string_view text, std::size_t at);
// The code point that starts at `at`, or U+000A at the end.
char32_t code_point_at(std::string_view text, std::size_t at);

bool is_unicode_whitespace(char32_t c);
bool is_unicode_punctuation(char32_t c);

// Appends the UTF-8 form of `c` (U+FFFD for invalid ones) to `out`.
void append_utf8(std::string &out, char32_t c);

// The link-label form of `label`: Unicode case folding, runs of white space
// collapsed to one space, none at either end.
std::string normalize_label(std::string_view label);

} // namespace markdown::detail
