// The character classes and the percent-encoding of URLs, shared by the
// parser and the host parser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/utf8.hpp"

namespace url {

inline bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
inline bool is_ascii_hex(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The value of a hexadecimal digit.
inline int hex_value(char c) {
  if (is_ascii_digit(c)) {
    return c - '0';
  }
  return orlume::ascii_lower(c) - 'a' + 10;
}

// The percent-encode sets, each the one before it with a few more characters.
enum class EncodeSet : std::uint8_t { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// Appends `c`, percent-encoded when it is in `set` (every byte of a
// non-ASCII character is).
void append_encoded(std::string &out, char c, EncodeSet set);
[[nodiscard]] std::string encoded(std::string_view text, EncodeSet set);
// "%xx" turned into its byte; a "%" without two hexadecimal digits stays.
[[nodiscard]] std::string percent_decoded(std::string_view text);

} // namespace url
