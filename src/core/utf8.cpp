#include "core/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace orlume {
namespace {

struct Step {
  // At least 1 even on failure, which is what makes the callers' loops end.
  std::size_t length; // bytes consumed
  bool valid;         // a whole well-formed sequence, or a maximal ill-formed subpart
};

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// Reads the sequence that starts at bytes[at], following the table of
// well-formed UTF-8 byte sequences (no overlongs, no surrogates, <= U+10FFFF).
Step step(std::string_view bytes, std::size_t at) {
  // The caller must keep `at` below bytes.size(); nothing here checks it.
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) {
    return {1, true};
  }
  std::size_t continuations = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (in_range(lead, 0xC2, 0xDF)) {
    continuations = 1;
  } else if (in_range(lead, 0xE0, 0xEF)) {
    continuations = 2;
    // Only the second byte has a narrower range: E0 80 would be overlong, and ED A0 would begin a
    // surrogate.
    second_low = lead == 0xE0 ? 0xA0 : 0x80;
    second_high = lead == 0xED ? 0x9F : 0xBF;
  } else if (in_range(lead, 0xF0, 0xF4)) {
    continuations = 3;
    second_low = lead == 0xF0 ? 0x90 : 0x80;
    second_high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {1, false};
  }
  std::size_t length = 1;
  for (; length <= continuations; ++length) {
    if (at + length >= bytes.size()) {
      return {length, false};
    }
    const auto byte = static_cast<unsigned char>(bytes[at + length]);
    const bool fits =
        length == 1 ? in_range(byte, second_low, second_high) : in_range(byte, 0x80, 0xBF);
    if (!fits) {
      // The byte that does not fit is left out of the length, since it may start a sequence
      // itself: in E2 82 41 the length is 2 and 41 is read next as "A".
      return {length, false};
    }
  }
  return {length, true};
}

// The bytes with their well-formed sequences kept and each maximal
// ill-formed subpart handed to `replace`, which appends what stands for it.
template <typename Replace>
std::string with_ill_formed_replaced(std::string_view bytes, const Replace &replace) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Step next = step(bytes, at);
    if (next.valid) {
      text.append(bytes.substr(at, next.length));
    } else {
      replace(text, bytes.substr(at, next.length));
    }
    at += next.length;
  }
  return text;
}

} // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    // Notes are mostly ASCII: eight bytes at a time while none has its high bit.
    std::uint64_t word = 0;
    if (at + sizeof word <= bytes.size() &&
        (std::memcpy(&word, bytes.data() + at, sizeof word), (word & 0x8080808080808080U) == 0)) {
      at += sizeof word;
      continue;
    }
    const Step next = step(bytes, at);
    if (!next.valid) {
      return false;
    }
    at += next.length;
  }
  return true;
}

std::string to_text_lossy(std::string_view bytes) {
  return with_ill_formed_replaced(
      bytes, [](std::string &text, std::string_view) { text.append("\xEF\xBF\xBD"); });
}

std::string to_link_text(std::string_view bytes) {
  return with_ill_formed_replaced(bytes, [](std::string &text, std::string_view ill_formed) {
    constexpr std::string_view HEX = "0123456789ABCDEF";
    for (const char c : ill_formed) {
      const auto byte = static_cast<unsigned char>(c);
      text += '%';
      text += HEX[byte >> 4U];
      text += HEX[byte & 0xFU];
    }
  });
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Lowering maps one byte to one byte, so texts of different sizes can't be equal.
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) {
      return false;
    }
  }
  return true;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

} // namespace orlume
