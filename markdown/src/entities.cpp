#include "entities.hpp"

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

// The names in an open-addressing hash table, built when compiling: a
// lookup hashes the name once and compares it with one or two names, where
// a search of the sorted table compared it with a dozen.
constexpr std::uint32_t name_hash(std::string_view name) {
  std::uint32_t hash = 2166136261U; // FNV-1a
  for (const char c : name) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619U;
  }
  return hash;
}

constexpr std::size_t SLOTS = 4096; // a power of two, about twice the names
static_assert(std::size(ENTITIES) < SLOTS / 2 + SLOTS / 16);

// Each slot: one more than the index of a name in ENTITIES, 0 when empty.
constexpr std::array<std::uint16_t, SLOTS> SLOT_OF_NAME = [] {
  std::array<std::uint16_t, SLOTS> slots{};
  for (std::size_t i = 0; i < std::size(ENTITIES); ++i) {
    std::size_t at = name_hash(ENTITIES[i].name) & (SLOTS - 1);
    while (slots[at] != 0) {
      at = (at + 1) & (SLOTS - 1);
    }
    slots[at] = static_cast<std::uint16_t>(i + 1);
  }
  return slots;
}();

// The UTF-8 text of the named entity `name` (without '&' and ';'), or an empty
// view when HTML5 has no such name.
std::string_view named_entity(std::string_view name) {
  for (std::size_t at = name_hash(name) & (SLOTS - 1); SLOT_OF_NAME[at] != 0;
       at = (at + 1) & (SLOTS - 1)) {
    const Entity &entity = ENTITIES[SLOT_OF_NAME[at] - 1];
    if (entity.name == name) {
      return entity.text;
    }
  }
  return {};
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
