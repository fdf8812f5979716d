/*
 * Turns a label of code points into ASCII text and back. The encoder writes the ASCII characters
 * first, then one number for each other code point, in rising order, telling how far to advance a
 * counter that combines code point and position. The decoder replays that counter and inserts as
 * it goes. Both sides adapt the bias after each number in the same way, so their arithmetic must
 * change together or not at all.
 */
#include "url/punycode.hpp"

#include <cstdint>

#include "core/utf8.hpp"

namespace url {
namespace {

constexpr std::uint32_t BASE = 36;
constexpr std::uint32_t TMIN = 1;
constexpr std::uint32_t TMAX = 26;
constexpr std::uint32_t SKEW = 38;
constexpr std::uint32_t DAMP = 700;
constexpr std::uint32_t INITIAL_BIAS = 72;
constexpr std::uint32_t INITIAL_N = 0x80;
constexpr std::uint32_t MAX = 0xFFFFFFFFU;

// The bias after a code point was coded with `delta`, `points` of them so far.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
  // The first delta is damped harder, as it holds the leap from 0x80 up to the first code point.
  // For 745 with 6 points, 745 / 700 = 1, the loop is skipped as 1 is not above 455, and the bias
  // is 36 * 1 / 39 = 0.
  delta = first ? delta / DAMP : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((BASE - TMIN) * TMAX) / 2) {
    delta /= BASE - TMIN;
    k += BASE;
  }
  return k + (BASE - TMIN + 1) * delta / (delta + SKEW);
}

// The threshold of the digit at position `k` of a number.
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  if (k <= bias) {
    return TMIN;
  }
  return k >= bias + TMAX ? TMAX : k - bias;
}

char encode_digit(std::uint32_t digit) {
  return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

// A digit of either case; nothing for any other character.
std::optional<std::uint32_t> decode_digit(char c) {
  c = orlume::ascii_lower(c);
  if (c >= 'a' && c <= 'z') {
    return static_cast<std::uint32_t>(c - 'a');
  }
  if (c >= '0' && c <= '9') {
    return static_cast<std::uint32_t>(c - '0') + 26;
  }
  return std::nullopt;
}

// Appends `value` as a number of variable length.
void append_number(std::string &out, std::uint32_t value, std::uint32_t bias) {
  for (std::uint32_t k = BASE;; k += BASE) {
    const std::uint32_t t = threshold(k, bias);
    if (value < t) {
      break;
    }
    // A digit of t or more says that others follow; the last one is below t. 745 with bias 72
    // gives 1 + 744 % 35 = 10, "k", leaving 21, then "v", leaving 0, then "a".
    out += encode_digit(t + (value - t) % (BASE - t));
    value = (value - t) / (BASE - t);
  }
  out += encode_digit(value);
}

// `start` plus the number of variable length that begins at `next` in `text`,
// `next` moved past it; nothing for a bad digit, a number cut short or one
// that overflows.
std::optional<std::uint32_t> add_number(std::string_view text, std::size_t &next,
                                        std::uint32_t start, std::uint32_t bias) {
  std::uint32_t value = start;
  std::uint32_t weight = 1;
  for (std::uint32_t k = BASE;; k += BASE) {
    if (next >= text.size()) {
      return std::nullopt;
    }
    const std::optional<std::uint32_t> digit = decode_digit(text[next++]);
    // Tested by division, since the sum below could wrap around in 32 bits.
    if (!digit || *digit > (MAX - value) / weight) {
      return std::nullopt;
    }
    value += *digit * weight;
    const std::uint32_t t = threshold(k, bias);
    if (*digit < t) {
      return value;
    }
    if (weight > MAX / (BASE - t)) {
      return std::nullopt;
    }
    weight *= BASE - t;
  }
}

// The smallest code point of `label` at `n` or above.
std::uint32_t smallest_from(const std::vector<char32_t> &label, std::uint32_t n) {
  // One past the last code point, returned when the label holds none to find.
  std::uint32_t smallest = 0x10FFFF + 1;
  for (const char32_t c : label) {
    if (c >= n && c < smallest) {
      smallest = c;
    }
  }
  return smallest;
}

} // namespace

std::optional<std::string> punycode_encode(const std::vector<char32_t> &label) {
  std::string out;
  for (const char32_t c : label) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    }
  }
  const auto basic = static_cast<std::uint32_t>(out.size());
  std::uint32_t handled = basic;
  // The decoder splits at this hyphen; a label with ASCII characters only ends in it.
  if (basic > 0) {
    out += '-';
  }
  std::uint32_t n = INITIAL_N;
  std::uint32_t delta = 0;
  std::uint32_t bias = INITIAL_BIAS;
  const auto length = static_cast<std::uint32_t>(label.size());
  while (handled < length) {
    const std::uint32_t m = smallest_from(label, n);
    // Raising n by one passes handled + 1 insertion positions. In "bücher" 5 are handled, so going
    // from 0x80 to 0xFC adds 124 * 6 = 744.
    if ((m - n) > (MAX - delta) / (handled + 1)) {
      return std::nullopt;
    }
    delta += (m - n) * (handled + 1);
    n = m;
    for (const char32_t c : label) {
      // A smaller code point is already placed, so passing it moves the position by one: the "b"
      // brings 744 to 745.
      if (c < n) {
        ++delta;
      }
      if (c == n) {
        append_number(out, delta, bias);
        bias = adapt(delta, handled + 1, handled == basic);
        delta = 0;
        ++handled;
      }
    }
    ++delta;
    ++n;
  }
  return out;
}

std::optional<std::vector<char32_t>> punycode_decode(std::string_view text) {
  std::vector<char32_t> out;
  // The last hyphen is the delimiter: the ASCII part may contain others, the digits after it
  // cannot.
  const std::size_t dash = text.rfind('-');
  std::size_t next = 0;
  if (dash != std::string_view::npos) {
    for (std::size_t i = 0; i < dash; ++i) {
      if (static_cast<unsigned char>(text[i]) >= 0x80) {
        return std::nullopt;
      }
      out.push_back(static_cast<char32_t>(text[i]));
    }
    next = dash + 1;
  }
  std::uint32_t n = INITIAL_N;
  std::uint32_t i = 0;
  std::uint32_t bias = INITIAL_BIAS;
  bool first = true;
  while (next < text.size()) {
    const std::uint32_t old_i = i;
    const std::optional<std::uint32_t> read = add_number(text, next, i, bias);
    if (!read) {
      return std::nullopt;
    }
    i = *read;
    const auto points = static_cast<std::uint32_t>(out.size() + 1);
    bias = adapt(i - old_i, points, first);
    first = false;
    if (i / points > 0x10FFFFU - n) {
      return std::nullopt;
    }
    // Splits the counter: 745 with 6 points adds 745 / 6 = 124 to n, giving 0xFC, and 745 % 6 = 1
    // is the index, right after "b".
    n += i / points;
    i %= points;
    if (n < 0x80 || (n >= 0xD800 && n <= 0xDFFF)) {
      return std::nullopt;
    }
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
    // An equal code point that follows can only go behind this one.
    ++i;
  }
  return out;
}

} // namespace url
