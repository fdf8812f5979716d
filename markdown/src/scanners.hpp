// Recognisers for the fixed shapes of CommonMark: block starts read from one
// line, and inline constructs read from a paragraph's content. Each returns
// how far the shape reaches (0 or npos when it is not there).
#pragma once

#include <cstddef>
#include <string_view>

namespace markdown::detail {

inline bool is_space_or_tab(char c) {
  return c == ' ' || c == '\t';
}
inline bool is_line_end(char c) {
  return c == '\n' || c == '\r';
}
inline bool is_ascii_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
// The white space of link labels and HTML tags: a vertical tab or a form
// feed is none.
inline bool is_space_tab_or_line_end(char c) {
  return is_space_or_tab(c) || is_line_end(c);
}
inline bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
inline bool is_ascii_alnum(char c) {
  return is_ascii_letter(c) || is_ascii_digit(c);
}
inline bool is_ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

// Only spaces and tabs from `at` to the end of `line`.
bool rest_is_blank(std::string_view line, std::size_t at);

// Block starts; `line` has no line ending, `at` is its first non-space byte.
bool is_thematic_break(std::string_view line, std::size_t at);
// The heading level (1 to 6) of "# ...", or 0.
int atx_heading_level(std::string_view line, std::size_t at);
// The length of an opening code fence ("```" or "~~~" and more), or 0.
std::size_t opening_fence_length(std::string_view line, std::size_t at);
// A closing fence of `fence` characters, at least `length` long.
bool is_closing_fence(std::string_view line, std::size_t at, char fence, std::size_t length);
// 1 for a "===" underline, 2 for "---", else 0.
int setext_underline_level(std::string_view line, std::size_t at);
// The start condition (1 to 7) of an HTML block, or 0; 7 only when allowed.
int html_block_start(std::string_view line, std::size_t at, bool allow_type_7);
// Whether `line` ends an HTML block of start condition 1 to 5.
bool ends_html_block(std::string_view line, int type);

// Inline shapes; `at` is the position of the '<'. Return the length, or 0.
std::size_t scan_autolink_uri(std::string_view text, std::size_t at);
std::size_t scan_autolink_email(std::string_view text, std::size_t at);
std::size_t scan_open_tag(std::string_view text, std::size_t at);
std::size_t scan_closing_tag(std::string_view text, std::size_t at);

} // namespace markdown::detail
