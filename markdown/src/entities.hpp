// HTML character references: "&amp;", "&#35;", "&#x22;".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace markdown::detail {

// The UTF-8 text of the named entity `name` (without '&' and ';'), or an empty
// view when HTML5 has no such name.
std::string_view named_entity(std::string_view name);

// When `text` starts with a complete character reference ("&...;"), appends
// its replacement to `out` and returns its length; otherwise returns 0.
std::size_t decode_entity(std::string_view text, std::string &out);

} // namespace markdown::detail
