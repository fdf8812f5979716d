/*
 * Percent-encodes and decodes text byte by byte, with one switch deciding which characters a set
 * covers. Each byte is tested on its own, so the bytes of a multi-byte character need no grouping.
 * "%" is in no set, so escapes already present in the text pass through unchanged and are not
 * encoded twice.
 */
#include "url/encoding.hpp"

namespace url {
namespace {

bool in_encode_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) {
    return true; // every byte of a non-ASCII character too
  }
  switch (set) {
  case EncodeSet::C0Control:
    return false;
  case EncodeSet::Fragment:
    return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
  case EncodeSet::Query:
    return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
  case EncodeSet::SpecialQuery:
    return in_encode_set(c, EncodeSet::Query) || c == '\'';
  case EncodeSet::Path:
    // Built on Query, not SpecialQuery, so an apostrophe stays plain in paths and userinfo.
    return in_encode_set(c, EncodeSet::Query) || c == '?' || c == '^' || c == '`' || c == '{' ||
           c == '}';
  case EncodeSet::Userinfo:
    return in_encode_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' ||
           c == '@' || (c >= '[' && c <= ']') || c == '|';
  }
  return false;
}

} // namespace

void append_encoded(std::string &out, char c, EncodeSet set) {
  const auto byte = static_cast<unsigned char>(c);
  if (!in_encode_set(byte, set)) {
    out += c;
    return;
  }
  constexpr std::string_view HEX = "0123456789ABCDEF";
  out += '%';
  out += HEX[byte >> 4U];
  out += HEX[byte & 0xFU];
}

std::string encoded(std::string_view text, EncodeSet set) {
  std::string out;
  for (const char c : text) {
    append_encoded(out, c, set);
  }
  return out;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" has 0 + 2 < 3 and gives "A", while "%4" is
    // copied as it stands.
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) &&
        is_ascii_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

} // namespace url
