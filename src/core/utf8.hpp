// Byte strings that are meant to be UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace orlume {

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// The bytes as text: each maximal ill-formed subsequence becomes U+FFFD, as
// Unicode recommends, so "a\xF0\x9F b" gives "a\uFFFD b".
[[nodiscard]] std::string to_text_lossy(std::string_view bytes);

// The bytes of a file name as the text of a link to that file: valid UTF-8
// stays as it is, and each byte of an ill-formed sequence is percent-encoded
// ("%FF"), which a browser sends back as that byte, so the link opens the file.
[[nodiscard]] std::string to_link_text(std::string_view bytes);

// ASCII letters only; every other byte, UTF-8 included, stays as it is.
[[nodiscard]] constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal once ASCII letters are lowered; "Python" and "PYTHON" are, "É" and
// "é" are not.
[[nodiscard]] bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// Whether `text` begins with `prefix`, ASCII letters compared as above.
[[nodiscard]] bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);

} // namespace orlume
