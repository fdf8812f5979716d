// Byte strings that are meant to be UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace orlume {

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// The bytes as text: each maximal ill-formed subsequence becomes U+FFFD, as
// Unicode recommends, so "a\xF0\x9F b" gives "a\uFFFD b".
[[nodiscard]] std::string to_text_lossy(std::string_view bytes);

} // namespace orlume
