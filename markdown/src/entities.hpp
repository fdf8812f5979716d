// HTML character references: "&amp;", "&#35;", "&#x22;".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace markdown::detail {

// A character reference at the start of `text` ("&...;"): its length, 0 when
// there is none, and its replacement, a view of the static table for a named
// one, of `numeric` (overwritten) for a numeric one.
struct CharacterReference {
  std::size_t length = 0;
  std::string_view text;
};
CharacterReference read_entity(std::string_view text, std::string &numeric);

} // namespace markdown::detail
