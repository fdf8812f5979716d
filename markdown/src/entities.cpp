#include "entities.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "scanners.hpp"
#include "unicode.hpp"

namespace markdown::detail {
namespace {

struct Entity {
  std::string_view name;
  std::string_view text;
};

constexpr Entity ENTITIES[] = {
#include "entities.inc"
};

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
  if (c <= '9') {
    return c - '0';
  }
  return (c | 0x20) - 'a' + 10;
}

// Where the names that start with each byte begin in the sorted table: a
// search then looks at a few dozen names, not two thousand.
constexpr std::array<std::uint16_t, 257> FIRST_BYTE = [] {
  std::array<std::uint16_t, 257> first{};
  std::size_t at = 0;
  for (std::size_t byte = 0; byte < 256; ++byte) {
    while (at < std::size(ENTITIES) && static_cast<unsigned char>(ENTITIES[at].name[0]) < byte) {
      ++at;
    }
    first[byte] = static_cast<std::uint16_t>(at);
  }
  first[256] = static_cast<std::uint16_t>(std::size(ENTITIES));
  return first;
}();

// The UTF-8 text of the named entity `name` (without '&' and ';'), or an empty
// view when HTML5 has no such name.
std::string_view named_entity(std::string_view name) {
  if (name.empty()) {
    return {};
  }
  const auto byte = static_cast<unsigned char>(name[0]);
  const Entity *const begin = std::begin(ENTITIES) + FIRST_BYTE[byte];
  const Entity *const end = std::begin(ENTITIES) + FIRST_BYTE[byte + 1];
  const auto *found = std::lower_bound(
      begin, end, name, [](const Entity &e, std::string_view n) { return e.name < n; });
  if (found == end || found->name != name) {
    return {};
  }
  return found->text;
}

} // namespace

CharacterReference read_entity(std::string_view text, std::string &numeric) {
  if (text.size() < 3 || text[0] != '&') {
    return {};
  }
  if (text[1] == '#') {
    const bool hex = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
    std::size_t at = hex ? 3 : 2;
    const std::size_t digits_begin = at;
    const std::size_t max_digits = hex ? 6 : 7;
    std::uint32_t value = 0;
    while (at < text.size() && at - digits_begin < max_digits &&
           (hex ? is_hex_digit(text[at]) : (text[at] >= '0' && text[at] <= '9'))) {
      value = value * (hex ? 16 : 10) +
              static_cast<std::uint32_t>(hex ? hex_value(text[at]) : text[at] - '0');
      ++at;
    }
    if (at == digits_begin || at >= text.size() || text[at] != ';') {
      return {};
    }
    numeric.clear();
    append_utf8(numeric, value);
    return {at + 1, numeric};
  }
  // The longest HTML5 name has 31 characters.
  std::size_t at = 1;
  while (at < text.size() && at <= 32 && is_ascii_alnum(text[at])) {
    ++at;
  }
  if (at == 1 || at >= text.size() || text[at] != ';') {
    return {};
  }
  const std::string_view replacement = named_entity(text.substr(1, at - 1));
  if (replacement.empty()) {
    return {};
  }
  return {at + 1, replacement};
}

} // namespace markdown::detail
