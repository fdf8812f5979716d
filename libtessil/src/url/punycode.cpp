#include "url/punycode.hpp"

#include "core/utf8.hpp"

namespace url {

// RFC 3492: one label of code points as Punycode.
std::optional<std::string> punycode_encode(const std::vector<char32_t> &label) {
  constexpr std::uint32_t BASE = 36;
  constexpr std::uint32_t TMIN = 1;
  constexpr std::uint32_t TMAX = 26;
  constexpr std::uint32_t SKEW = 38;
  constexpr std::uint32_t DAMP = 700;
  const auto digit = [](std::uint32_t d) {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
  };
  const auto adapt = [&](std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / DAMP : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((BASE - TMIN) * TMAX) / 2) {
      delta /= BASE - TMIN;
      k += BASE;
    }
    return k + (BASE - TMIN + 1) * delta / (delta + SKEW);
  };
  std::string out;
  for (const char32_t c : label) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    }
  }
  const auto basic = static_cast<std::uint32_t>(out.size());
  std::uint32_t handled = basic;
  if (basic > 0) {
    out += '-';
  }
  std::uint32_t n = 0x80;
  std::uint32_t delta = 0;
  std::uint32_t bias = 72;
  const auto length = static_cast<std::uint32_t>(label.size());
  while (handled < length) {
    std::uint32_t m = 0x10FFFF + 1;
    for (const char32_t c : label) {
      if (c >= n && c < m) {
        m = c;
      }
    }
    if ((m - n) > (0xFFFFFFFFU - delta) / (handled + 1)) {
      return std::nullopt;
    }
    delta += (m - n) * (handled + 1);
    n = m;
    for (const char32_t c : label) {
      if (c < n) {
        ++delta;
      }
      if (c == n) {
        std::uint32_t q = delta;
        for (std::uint32_t k = BASE;; k += BASE) {
          const std::uint32_t t = k <= bias ? TMIN : (k >= bias + TMAX ? TMAX : k - bias);
          if (q < t) {
            break;
          }
          out += digit(t + (q - t) % (BASE - t));
          q = (q - t) / (BASE - t);
        }
        out += digit(q);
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

// RFC 3492 the other way: the code points of a Punycode label (without its
// "xn--"); nothing when it is not one.
std::optional<std::vector<char32_t>> punycode_decode(std::string_view text) {
  constexpr std::uint32_t BASE = 36;
  constexpr std::uint32_t TMIN = 1;
  constexpr std::uint32_t TMAX = 26;
  constexpr std::uint32_t SKEW = 38;
  constexpr std::uint32_t DAMP = 700;
  std::vector<char32_t> out;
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
  std::uint32_t n = 0x80;
  std::uint32_t i = 0;
  std::uint32_t bias = 72;
  bool first = true;
  while (next < text.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = BASE;; k += BASE) {
      if (next >= text.size()) {
        return std::nullopt;
      }
      const char c = orlume::ascii_lower(text[next++]);
      std::uint32_t digit = 0;
      if (c >= 'a' && c <= 'z') {
        digit = static_cast<std::uint32_t>(c - 'a');
      } else if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0') + 26;
      } else {
        return std::nullopt;
      }
      if (digit > (0xFFFFFFFFU - i) / w) {
        return std::nullopt;
      }
      i += digit * w;
      const std::uint32_t t = k <= bias ? TMIN : (k >= bias + TMAX ? TMAX : k - bias);
      if (digit < t) {
        break;
      }
      if (w > 0xFFFFFFFFU / (BASE - t)) {
        return std::nullopt;
      }
      w *= BASE - t;
    }
    const auto points = static_cast<std::uint32_t>(out.size() + 1);
    std::uint32_t delta = first ? (i - old_i) / DAMP : (i - old_i) / 2;
    first = false;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((BASE - TMIN) * TMAX) / 2) {
      delta /= BASE - TMIN;
      k += BASE;
    }
    bias = k + (BASE - TMIN + 1) * delta / (delta + SKEW);
    if (i / points > 0x10FFFFU - n) {
      return std::nullopt;
    }
    n += i / points;
    i %= points;
    if (n < 0x80 || (n >= 0xD800 && n <= 0xDFFF)) {
      return std::nullopt;
    }
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
    ++i;
  }
  return out;
}

} // namespace url
