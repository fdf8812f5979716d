// HTML character references: "&amp;", "&#35;", "&#x22;".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace markdown::detail {

// The UTF-8 text of the named entity `name` (without '&' and ';'), or an empty
// view when HTML5 has no such name.
std::string_view named_entity(std::string_view name);

// A character reference at the start of `text` ("&...;"): its length, 0 when
// there is none, and its replacement, a view of the static table for a named
// one, of `numeric` (overwritten) for a numeric one.
struct CharacterReference {
  std::size_t length = 0;
  std::string_view text;
};
CharacterReference read_entity(std::string_view text, std::string &numeric);

// When `text` starts with a complete character reference ("&...;"), appends
// its replacement to `out` and returns its length; otherwise returns 0.
std::size_t decode_entity(std::string_view text, std::string &out);

} // namespace markdown::detail
