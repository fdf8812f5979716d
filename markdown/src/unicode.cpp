/*
 * Decodes, classifies and folds text through utf8proc for the cases that the inline ASCII paths in
 * the header do not settle. Malformed UTF-8 becomes U+FFFD instead of an error, so callers need no
 * failure path. Labels that differ only in case or in the amount of blank space between words come
 * out of normalize_label as equal strings.
 */
#include "unicode.hpp"

#include <array>

#include <utf8proc.h>

#include "scanners.hpp"

namespace markdown::detail {

namespace {
constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}
} // namespace

// `at` must be at least 1, which code_point_before ensures; with 0 the start would wrap.
char32_t decode_before(std::string_view text, std::size_t at) {
  std::size_t begin = at - 1;
  // A UTF-8 sequence is at most four bytes long.
  while (begin > 0 && at - begin < 4 && is_continuation(static_cast<unsigned char>(text[begin]))) {
    --begin;
  }
  utf8proc_int32_t c = 0;
  const auto *bytes = reinterpret_cast<const utf8proc_uint8_t *>(text.data() + begin);
  const utf8proc_ssize_t length =
      utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(at - begin), &c);
  // The sequence has to fill the whole range. In an "a" followed by a stray 0x80, the walk back
  // reaches the "a", which decodes as one byte out of two, so the answer is U+FFFD.
  if (length != static_cast<utf8proc_ssize_t>(at - begin) || c < 0) {
    return REPLACEMENT;
  }
  return static_cast<char32_t>(c);
}

char32_t decode_at(std::string_view text, std::size_t at) {
  utf8proc_int32_t c = 0;
  const auto *bytes = reinterpret_cast<const utf8proc_uint8_t *>(text.data() + at);
  if (utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - at), &c) < 0 || c < 0) {
    return REPLACEMENT;
  }
  return static_cast<char32_t>(c);
}

bool is_non_ascii_whitespace(char32_t c) {
  // Only space separators count, such as U+00A0; U+2028, a line separator, is in another category.
  return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ZS;
}

bool is_non_ascii_punctuation(char32_t c) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
  case UTF8PROC_CATEGORY_PC:
  case UTF8PROC_CATEGORY_PD:
  case UTF8PROC_CATEGORY_PS:
  case UTF8PROC_CATEGORY_PE:
  case UTF8PROC_CATEGORY_PI:
  case UTF8PROC_CATEGORY_PF:
  case UTF8PROC_CATEGORY_PO:
  // Symbols count as punctuation along with the P categories, so a euro sign answers true.
  case UTF8PROC_CATEGORY_SM:
  case UTF8PROC_CATEGORY_SC:
  case UTF8PROC_CATEGORY_SK:
  case UTF8PROC_CATEGORY_SO:
    return true;
  default:
    return false;
  }
}

void append_utf8(std::string &out, char32_t c) {
  // Surrogates and values past U+10FFFF have no UTF-8 form. With them replaced, four bytes hold
  // any result.
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    c = REPLACEMENT;
  }
  std::array<utf8proc_uint8_t, 4> buffer{};
  const utf8proc_ssize_t length =
      utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buffer.data());
  out.append(reinterpret_cast<const char *>(buffer.data()), static_cast<std::size_t>(length));
}

void normalize_label(std::string_view label, std::string &out) {
  // The ASCII start (most labels are ASCII all through) is written in place:
  // folding keeps its length, and collapsing white space shortens it.
  out.resize(label.size());
  std::size_t written = 0;
  bool pending_space = false;
  std::size_t at = 0;
  for (; at < label.size() && static_cast<unsigned char>(label[at]) < 0x80; ++at) {
    const char c = label[at];
    if (is_space_tab_or_line_end(c)) {
      // A blank is only noted here and written before the next character, so leading and trailing
      // runs vanish: " A  B " becomes "a b".
      pending_space = written != 0;
      continue;
    }
    if (pending_space) {
      out[written++] = ' ';
      pending_space = false;
    }
    out[written++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  // The noted blank carries over into the loop below, which writes it if the first non-ASCII
  // character comes right after it.
  out.resize(written);
  while (at < label.size()) {
    utf8proc_int32_t c = static_cast<unsigned char>(label[at]);
    // Only spaces, tabs and line ends are collapsed, not the other Unicode
    // white space: a label with a no-break space is another label.
    if (c < 0x80 && is_space_tab_or_line_end(static_cast<char>(c))) {
      ++at;
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) {
      out.push_back(' ');
      pending_space = false;
    }
    if (c < 0x80) {
      ++at; // most labels are ASCII: no decoding call for them
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
      continue;
    }
    const auto *bytes = reinterpret_cast<const utf8proc_uint8_t *>(label.data() + at);
    utf8proc_ssize_t length =
        utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(label.size() - at), &c);
    // A bad byte is replaced and stepped over singly, so the loop always moves on and resumes at
    // the next byte.
    if (length <= 0) {
      c = static_cast<utf8proc_int32_t>(REPLACEMENT);
      length = 1;
    }
    at += static_cast<std::size_t>(length);
    // Full case folding may turn one code point into several (ß -> ss).
    std::array<utf8proc_int32_t, 8> folded{};
    utf8proc_int32_t last_boundclass = 0;
    const utf8proc_ssize_t count = utf8proc_decompose_char(c, folded.data(), folded.size(),
                                                           UTF8PROC_CASEFOLD, &last_boundclass);
    // When folding fails or needs more than eight slots, the character is kept unfolded.
    if (count <= 0 || static_cast<std::size_t>(count) > folded.size()) {
      append_utf8(out, static_cast<char32_t>(c));
      continue;
    }
    for (utf8proc_ssize_t i = 0; i < count; ++i) {
      append_utf8(out, static_cast<char32_t>(folded[static_cast<std::size_t>(i)]));
    }
  }
}

std::string normalize_label(std::string_view label) {
  std::string out;
  normalize_label(label, out);
  return out;
}

} // namespace markdown::detail
