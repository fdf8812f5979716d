#include "url/url.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "core/utf8.hpp"

namespace url {
namespace {

// --- Character classes and percent-encoding -------------------------------

bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_hex(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hex_value(char c) {
  if (is_ascii_digit(c)) {
    return c - '0';
  }
  return orlume::ascii_lower(c) - 'a' + 10;
}

// The percent-encode sets, each the one before it with a few more characters.
enum class EncodeSet : std::uint8_t { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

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
    return in_encode_set(c, EncodeSet::Query) || c == '?' || c == '^' || c == '`' || c == '{' ||
           c == '}';
  case EncodeSet::Userinfo:
    return in_encode_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' ||
           c == '@' || (c >= '[' && c <= ']') || c == '|';
  }
  return false;
}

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

// --- Schemes --------------------------------------------------------------

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") {
    return 80;
  }
  if (scheme == "https" || scheme == "wss") {
    return 443;
  }
  if (scheme == "ftp") {
    return 21;
  }
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "file" || default_port(scheme).has_value();
}

// --- Hosts ----------------------------------------------------------------

bool is_forbidden_host_char(char c) {
  constexpr std::string_view FORBIDDEN{"\0\t\n\r #/:<>?@[\\]^|", 17};
  return FORBIDDEN.find(c) != std::string_view::npos;
}

bool is_forbidden_domain_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return is_forbidden_host_char(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

// An IPv4 part: decimal, "0x" hexadecimal or "0" octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    const bool valid = radix == 16 ? is_ascii_hex(c) : (c >= '0' && c < '0' + radix);
    if (!valid) {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(hex_value(c));
    if (value > 0xFFFFFFFFULL) {
      value = 0x100000000ULL; // too large whatever follows
    }
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) {
      return parts;
    }
    start = dot + 1;
  }
}

// Whether a domain is to be read as an IPv4 address: its last label is a number.
bool ends_in_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) {
      return false;
    }
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  bool all_digits = !last.empty();
  for (const char c : last) {
    all_digits = all_digits && is_ascii_digit(c);
  }
  return all_digits || parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) {
    parts.pop_back();
  }
  if (parts.size() > 4) {
    return std::nullopt;
  }
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const std::optional<std::uint64_t> number = parse_ipv4_number(part);
    if (!number) {
      return std::nullopt;
    }
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) {
      return std::nullopt;
    }
  }
  const std::size_t left = 4 - (numbers.size() - 1);
  if (numbers.back() >= (std::uint64_t{1} << (8 * left))) {
    return std::nullopt;
  }
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  return std::to_string((address >> 24U) & 0xFFU) + "." + std::to_string((address >> 16U) & 0xFFU) +
         "." + std::to_string((address >> 8U) & 0xFFU) + "." + std::to_string(address & 0xFFU);
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> pieces{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') {
      return std::nullopt;
    }
    p += 2;
    compress = ++piece;
  }
  while (p < input.size()) {
    if (piece == 8) {
      return std::nullopt;
    }
    if (input[p] == ':') {
      if (compress) {
        return std::nullopt;
      }
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && is_ascii_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(input[p]));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0 || piece > 6) {
        return std::nullopt;
      }
      p -= length;
      std::size_t numbers_seen = 0;
      while (p < input.size()) {
        std::optional<unsigned> number;
        if (numbers_seen > 0) {
          if (input[p] != '.' || numbers_seen >= 4) {
            return std::nullopt;
          }
          ++p;
        }
        if (!is_ascii_digit(at(p))) {
          return std::nullopt;
        }
        while (is_ascii_digit(at(p))) {
          const auto digit = static_cast<unsigned>(input[p] - '0');
          if (number && *number == 0) {
            return std::nullopt; // no leading zero
          }
          number = number ? *number * 10 + digit : digit;
          if (*number > 255) {
            return std::nullopt;
          }
          ++p;
        }
        pieces.at(piece) = static_cast<std::uint16_t>(pieces.at(piece) * 0x100 + *number);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) {
          ++piece;
        }
      }
      if (numbers_seen != 4) {
        return std::nullopt;
      }
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (p == input.size()) {
        return std::nullopt;
      }
    } else if (p < input.size()) {
      return std::nullopt;
    }
    pieces.at(piece) = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(pieces.at(piece), pieces.at(*compress + swaps - 1));
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return pieces;
}

std::string serialise_ipv6(const std::array<std::uint16_t, 8> &pieces) {
  // The first longest run of two zero pieces or more becomes "::".
  std::size_t best_start = 8;
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && pieces.at(j) == 0) {
      ++j;
    }
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  constexpr std::string_view HEX = "0123456789abcdef";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    std::string piece;
    for (unsigned value = pieces.at(i); value != 0 || piece.empty(); value /= 16) {
      piece.insert(piece.begin(), HEX[value % 16]);
      if (value < 16) {
        break;
      }
    }
    out += piece;
    if (i != 7) {
      out += ':';
    }
  }
  return out + "]";
}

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

// Unicode's mapping for domain names, close to UTS #46: compatibility
// decomposition, case folding, default ignorables removed, composition; the
// ideographic full stops are dots. Nothing for a code point no name may hold.
// The deviation characters sharp s and final sigma stay as they are (case
// folding would turn them into "ss" and sigma, and capital sharp s into "ss"): they pass the
// folding as private-use stand-ins.
constexpr utf8proc_int32_t SHARP_S = 0xDF;
constexpr utf8proc_int32_t CAPITAL_SHARP_S = 0x1E9E; // its lower case is sharp s
constexpr utf8proc_int32_t FINAL_SIGMA = 0x3C2;
constexpr utf8proc_int32_t SHARP_S_STAND_IN = 0xE000;
constexpr utf8proc_int32_t FINAL_SIGMA_STAND_IN = 0xE001;

utf8proc_int32_t keep_deviations(utf8proc_int32_t c, void * /*data*/) {
  if (c == SHARP_S || c == CAPITAL_SHARP_S) {
    return SHARP_S_STAND_IN;
  }
  return c == FINAL_SIGMA ? FINAL_SIGMA_STAND_IN : c;
}

std::optional<std::string> map_domain(std::string_view domain) {
  utf8proc_uint8_t *mapped = nullptr;
  const utf8proc_ssize_t length = utf8proc_map_custom(
      reinterpret_cast<const utf8proc_uint8_t *>(domain.data()), // NOLINT: utf8proc takes bytes
      static_cast<utf8proc_ssize_t>(domain.size()), &mapped,
      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT |
                                     UTF8PROC_CASEFOLD | UTF8PROC_IGNORE),
      &keep_deviations, nullptr);
  if (length < 0) {
    return std::nullopt;
  }
  const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(mapped, &std::free);
  std::string out;
  utf8proc_ssize_t offset = 0;
  while (offset < length) {
    utf8proc_int32_t c = 0;
    offset += utf8proc_iterate(mapped + offset, length - offset, &c); // NOLINT: C buffer
    if (c == 0x3002 || c == 0xFF0E || c == 0xFF61) {
      c = '.';
    } else if (c == SHARP_S_STAND_IN) {
      c = SHARP_S;
    } else if (c == FINAL_SIGMA_STAND_IN) {
      c = FINAL_SIGMA;
    }
    const utf8proc_category_t category = utf8proc_category(c);
    if (c >= 0x80 && (category == UTF8PROC_CATEGORY_CN || category == UTF8PROC_CATEGORY_CC ||
                      category == UTF8PROC_CATEGORY_CS || category == UTF8PROC_CATEGORY_CO ||
                      category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL ||
                      category == UTF8PROC_CATEGORY_ZP || c == 0xFFFD)) {
      return std::nullopt;
    }
    std::array<utf8proc_uint8_t, 4> bytes{};
    const utf8proc_ssize_t size = utf8proc_encode_char(c, bytes.data());
    out.append(reinterpret_cast<const char *>(bytes.data()), // NOLINT: bytes as chars
               static_cast<std::size_t>(size));
  }
  return out;
}

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  const auto *bytes = reinterpret_cast<const utf8proc_uint8_t *>(text.data()); // NOLINT
  utf8proc_ssize_t offset = 0;
  const auto length = static_cast<utf8proc_ssize_t>(text.size());
  while (offset < length) {
    utf8proc_int32_t c = 0;
    offset += utf8proc_iterate(bytes + offset, length - offset, &c); // NOLINT: C buffer
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

std::optional<std::string> parse_host(std::string_view input, bool special) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) {
      return std::nullopt;
    }
    const auto pieces = parse_ipv6(input.substr(1, input.size() - 2));
    if (!pieces) {
      return std::nullopt;
    }
    return serialise_ipv6(*pieces);
  }
  if (!special) {
    for (const char c : input) {
      if (is_forbidden_host_char(c)) {
        return std::nullopt;
      }
    }
    return encoded(input, EncodeSet::C0Control);
  }
  // Invalid UTF-8 after decoding fails in the mapping.
  std::optional<std::string> ascii = domain_to_ascii(percent_decoded(input));
  if (!ascii) {
    return std::nullopt;
  }
  for (const char c : *ascii) {
    if (is_forbidden_domain_char(c)) {
      return std::nullopt;
    }
  }
  if (ends_in_number(*ascii)) {
    return parse_ipv4(*ascii);
  }
  return ascii;
}

// --- Paths ----------------------------------------------------------------

bool is_windows_drive_letter(std::string_view text, bool normalized_only = false) {
  return text.size() == 2 && is_ascii_alpha(text[0]) &&
         (text[1] == ':' || (!normalized_only && text[1] == '|'));
}

bool starts_with_windows_drive_letter(std::string_view text) {
  if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) {
    return false;
  }
  if (text.size() == 2) {
    return true;
  }
  const char c = text[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool is_single_dot(std::string_view segment) {
  return segment == "." || orlume::equal_ignoring_ascii_case(segment, "%2e");
}

bool is_double_dot(std::string_view segment) {
  return segment == ".." || orlume::equal_ignoring_ascii_case(segment, ".%2e") ||
         orlume::equal_ignoring_ascii_case(segment, "%2e.") ||
         orlume::equal_ignoring_ascii_case(segment, "%2e%2e");
}

void shorten_path(Url &url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_windows_drive_letter(url.path[0], true)) {
    return;
  }
  if (!url.path.empty()) {
    url.path.pop_back();
  }
}

// --- The parser -------------------------------------------------------------

enum class State : std::uint8_t {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// The input with leading and trailing C0 controls and spaces trimmed, tabs and
// line breaks removed.
std::string cleaned(std::string_view input) {
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
    input.remove_prefix(1);
  }
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) {
    input.remove_suffix(1);
  }
  std::string out;
  out.reserve(input.size());
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') {
      out += c;
    }
  }
  return out;
}

class UrlParser {
public:
  UrlParser(std::string_view input, const Url *base) : input_(cleaned(input)), base_(base) {}

  std::optional<Url> run();

private:
  static constexpr int END = -1;

  [[nodiscard]] std::size_t size() const { return input_.size(); }
  [[nodiscard]] int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < size()
               ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
               : END;
  }
  // The input from the current character on, and after it.
  [[nodiscard]] std::string_view from_pointer() const {
    return std::string_view(input_).substr(std::min(static_cast<std::size_t>(pointer_), size()));
  }
  [[nodiscard]] std::string_view remaining() const {
    return std::string_view(input_).substr(
        std::min(static_cast<std::size_t>(pointer_ + 1), size()));
  }
  [[nodiscard]] bool special() const { return is_special_scheme(url_.scheme); }
  void back() { --pointer_; } // the loop's increment brings the pointer back to this character

  // Each returns false when the input is no URL.
  bool step(int c);
  bool scheme_start(int c);
  bool scheme(int c);
  bool no_scheme(int c);
  bool relative(int c);
  bool authority(int c);
  bool host(int c);
  bool port(int c);
  bool file(int c);
  bool file_host(int c);
  bool path(int c);
  void path_start(int c);
  bool open_query_or_fragment(int c);
  void take_authority_of_base();
  void opaque_path(int c);
  void query(int c);

  std::string input_;
  const Url *base_;
  Url url_;
  State state_ = State::SchemeStart;
  std::ptrdiff_t pointer_ = 0;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

std::optional<Url> UrlParser::run() {
  // A state that goes back at the end reads the end again in its next state.
  for (pointer_ = 0;; ++pointer_) {
    if (!step(at(pointer_))) {
      return std::nullopt;
    }
    if (pointer_ >= static_cast<std::ptrdiff_t>(size())) {
      break;
    }
  }
  return std::move(url_);
}

bool UrlParser::step(int c) {
  switch (state_) {
  case State::SchemeStart:
    return scheme_start(c);
  case State::Scheme:
    return scheme(c);
  case State::NoScheme:
    return no_scheme(c);
  case State::SpecialRelativeOrAuthority:
    if (c == '/' && remaining().starts_with('/')) {
      state_ = State::SpecialAuthorityIgnoreSlashes;
      ++pointer_;
    } else {
      state_ = State::Relative;
      back();
    }
    return true;
  case State::PathOrAuthority:
    if (c == '/') {
      state_ = State::Authority;
    } else {
      state_ = State::Path;
      back();
    }
    return true;
  case State::Relative:
    return relative(c);
  case State::RelativeSlash:
    if (special() && (c == '/' || c == '\\')) {
      state_ = State::SpecialAuthorityIgnoreSlashes;
    } else if (c == '/') {
      state_ = State::Authority;
    } else {
      take_authority_of_base();
      state_ = State::Path;
      back();
    }
    return true;
  case State::SpecialAuthoritySlashes:
    state_ = State::SpecialAuthorityIgnoreSlashes;
    if (c == '/' && remaining().starts_with('/')) {
      ++pointer_;
    } else {
      back();
    }
    return true;
  case State::SpecialAuthorityIgnoreSlashes:
    if (c != '/' && c != '\\') {
      state_ = State::Authority;
      back();
    }
    return true;
  case State::Authority:
    return authority(c);
  case State::Host:
    return host(c);
  case State::Port:
    return port(c);
  case State::File:
    return file(c);
  case State::FileSlash:
    if (c == '/' || c == '\\') {
      state_ = State::FileHost;
      return true;
    }
    if (base_ != nullptr && base_->scheme == "file") {
      url_.host = base_->host;
      if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
          is_windows_drive_letter(base_->path[0], true)) {
        url_.path.push_back(base_->path[0]);
      }
    }
    state_ = State::Path;
    back();
    return true;
  case State::FileHost:
    return file_host(c);
  case State::PathStart:
    path_start(c);
    return true;
  case State::Path:
    return path(c);
  case State::OpaquePath:
    opaque_path(c);
    return true;
  case State::Query:
    query(c);
    return true;
  case State::Fragment:
    if (c != END) {
      append_encoded(*url_.fragment, static_cast<char>(c), EncodeSet::Fragment);
    }
    return true;
  }
  return false;
}

bool UrlParser::scheme_start(int c) {
  if (c != END && is_ascii_alpha(static_cast<char>(c))) {
    buffer_ += orlume::ascii_lower(static_cast<char>(c));
    state_ = State::Scheme;
  } else {
    state_ = State::NoScheme;
    back();
  }
  return true;
}

bool UrlParser::scheme(int c) {
  const auto ch = static_cast<char>(c);
  if (c != END &&
      (is_ascii_alpha(ch) || is_ascii_digit(ch) || ch == '+' || ch == '-' || ch == '.')) {
    buffer_ += orlume::ascii_lower(ch);
    return true;
  }
  if (c != ':') {
    // No scheme after all: start again from the first character.
    buffer_.clear();
    state_ = State::NoScheme;
    pointer_ = -1;
    return true;
  }
  url_.scheme = std::move(buffer_);
  buffer_.clear();
  if (url_.scheme == "file") {
    state_ = State::File;
  } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
    state_ = State::SpecialRelativeOrAuthority;
  } else if (special()) {
    state_ = State::SpecialAuthoritySlashes;
  } else if (remaining().starts_with('/')) {
    state_ = State::PathOrAuthority;
    ++pointer_;
  } else {
    url_.opaque_path = true;
    url_.path.emplace_back();
    state_ = State::OpaquePath;
  }
  return true;
}

bool UrlParser::no_scheme(int c) {
  if (base_ == nullptr || (base_->opaque_path && c != '#')) {
    return false;
  }
  if (base_->opaque_path) {
    url_.scheme = base_->scheme;
    url_.opaque_path = true;
    url_.path = base_->path;
    url_.query = base_->query;
    url_.fragment = "";
    state_ = State::Fragment;
    return true;
  }
  state_ = base_->scheme == "file" ? State::File : State::Relative;
  back();
  return true;
}

bool UrlParser::relative(int c) {
  url_.scheme = base_->scheme;
  if (c == '/' || (special() && c == '\\')) {
    state_ = State::RelativeSlash;
    return true;
  }
  take_authority_of_base();
  url_.path = base_->path;
  url_.query = base_->query;
  if (!open_query_or_fragment(c) && c != END) {
    url_.query.reset();
    shorten_path(url_);
    state_ = State::Path;
    back();
  }
  return true;
}

bool UrlParser::authority(int c) {
  if (c == '@') {
    if (at_sign_seen_) {
      buffer_.insert(0, "%40");
    }
    at_sign_seen_ = true;
    for (const char b : buffer_) {
      if (b == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      append_encoded(password_token_seen_ ? url_.password : url_.username, b, EncodeSet::Userinfo);
    }
    buffer_.clear();
    return true;
  }
  if (c == END || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    if (at_sign_seen_ && buffer_.empty()) {
      return false;
    }
    pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::Host;
    return true;
  }
  buffer_ += static_cast<char>(c);
  return true;
}

bool UrlParser::host(int c) {
  if (c == ':' && !inside_brackets_) {
    if (buffer_.empty()) {
      return false;
    }
    url_.host = parse_host(buffer_, special());
    buffer_.clear();
    state_ = State::Port;
    return url_.host.has_value();
  }
  if (c == END || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    back();
    if (special() && buffer_.empty()) {
      return false;
    }
    url_.host = parse_host(buffer_, special());
    buffer_.clear();
    state_ = State::PathStart;
    return url_.host.has_value();
  }
  if (c == '[') {
    inside_brackets_ = true;
  } else if (c == ']') {
    inside_brackets_ = false;
  }
  buffer_ += static_cast<char>(c);
  return true;
}

bool UrlParser::port(int c) {
  if (c != END && is_ascii_digit(static_cast<char>(c))) {
    buffer_ += static_cast<char>(c);
    return true;
  }
  if (c != END && c != '/' && c != '?' && c != '#' && !(special() && c == '\\')) {
    return false;
  }
  if (!buffer_.empty()) {
    std::uint32_t number = 0;
    for (const char digit : buffer_) {
      number = number * 10 + static_cast<std::uint32_t>(digit - '0');
      if (number > 65535) {
        return false;
      }
    }
    const auto value = static_cast<std::uint16_t>(number);
    url_.port = default_port(url_.scheme) == value ? std::nullopt : std::optional(value);
    buffer_.clear();
  }
  state_ = State::PathStart;
  back();
  return true;
}

bool UrlParser::file(int c) {
  url_.scheme = "file";
  url_.host = "";
  if (c == '/' || c == '\\') {
    state_ = State::FileSlash;
    return true;
  }
  if (base_ == nullptr || base_->scheme != "file") {
    state_ = State::Path;
    back();
    return true;
  }
  url_.host = base_->host;
  url_.path = base_->path;
  url_.query = base_->query;
  if (!open_query_or_fragment(c) && c != END) {
    url_.query.reset();
    if (!starts_with_windows_drive_letter(from_pointer())) {
      shorten_path(url_);
    } else {
      url_.path.clear();
    }
    state_ = State::Path;
    back();
  }
  return true;
}

bool UrlParser::file_host(int c) {
  if (c != END && c != '/' && c != '\\' && c != '?' && c != '#') {
    buffer_ += static_cast<char>(c);
    return true;
  }
  back();
  if (is_windows_drive_letter(buffer_)) {
    state_ = State::Path; // the buffer is the path's first segment
    return true;
  }
  if (buffer_.empty()) {
    url_.host = "";
    state_ = State::PathStart;
    return true;
  }
  std::optional<std::string> parsed = parse_host(buffer_, true);
  if (!parsed) {
    return false;
  }
  url_.host = *parsed == "localhost" ? "" : std::move(*parsed);
  buffer_.clear();
  state_ = State::PathStart;
  return true;
}

// "?" opens the query, "#" the fragment; false for any other character.
bool UrlParser::open_query_or_fragment(int c) {
  if (c == '?') {
    url_.query = "";
    state_ = State::Query;
    return true;
  }
  if (c == '#') {
    url_.fragment = "";
    state_ = State::Fragment;
    return true;
  }
  return false;
}

void UrlParser::take_authority_of_base() {
  url_.username = base_->username;
  url_.password = base_->password;
  url_.host = base_->host;
  url_.port = base_->port;
}

void UrlParser::path_start(int c) {
  if (special()) {
    state_ = State::Path;
    if (c != '/' && c != '\\') {
      back();
    }
  } else if (!open_query_or_fragment(c) && c != END) {
    state_ = State::Path;
    if (c != '/') {
      back();
    }
  }
}

bool UrlParser::path(int c) {
  const bool slash = c == '/' || (special() && c == '\\');
  if (c != END && !slash && c != '?' && c != '#') {
    append_encoded(buffer_, static_cast<char>(c), EncodeSet::Path);
    return true;
  }
  if (is_double_dot(buffer_)) {
    shorten_path(url_);
    if (!slash) {
      url_.path.emplace_back();
    }
  } else if (is_single_dot(buffer_)) {
    if (!slash) {
      url_.path.emplace_back();
    }
  } else {
    if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
      buffer_[1] = ':';
    }
    url_.path.push_back(std::move(buffer_));
  }
  buffer_.clear();
  open_query_or_fragment(c);
  return true;
}

void UrlParser::opaque_path(int c) {
  if (open_query_or_fragment(c)) {
    return;
  }
  if (c == ' ') {
    const std::string_view rest = remaining();
    url_.path[0] += rest.starts_with('?') || rest.starts_with('#') ? "%20" : " ";
  } else if (c != END) {
    append_encoded(url_.path[0], static_cast<char>(c), EncodeSet::C0Control);
  }
}

void UrlParser::query(int c) {
  if (c != END && c != '#') {
    buffer_ += static_cast<char>(c);
    return;
  }
  *url_.query += encoded(buffer_, special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
  buffer_.clear();
  if (c == '#') {
    url_.fragment = "";
    state_ = State::Fragment;
  }
}

std::string utf8_of(const std::vector<char32_t> &points) {
  std::string out;
  for (const char32_t c : points) {
    std::array<utf8proc_uint8_t, 4> bytes{};
    const utf8proc_ssize_t size =
        utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes.data());
    out.append(reinterpret_cast<const char *>(bytes.data()), // NOLINT: bytes as chars
               static_cast<std::size_t>(size));
  }
  return out;
}

// The part of an "xn--" label after its prefix: Punycode for a label that is
// not all ASCII and that the mapping leaves as it is.
bool is_valid_ace_label(std::string_view encoded_label) {
  const std::optional<std::vector<char32_t>> points = punycode_decode(encoded_label);
  if (!points || points->empty() ||
      std::all_of(points->begin(), points->end(), [](char32_t c) { return c < 0x80; })) {
    return false;
  }
  const std::string text = utf8_of(*points);
  const std::optional<std::string> mapped = map_domain(text);
  return mapped && *mapped == text && text.find('.') == std::string::npos;
}

utf8proc_propval_t bidi_class(char32_t c) {
  return utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->bidi_class;
}

bool is_mark(char32_t c) {
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_MC ||
         category == UTF8PROC_CATEGORY_ME;
}

// RFC 5893's rule for one label of a domain that holds right-to-left text.
bool follows_bidi_rule(const std::vector<char32_t> &label) {
  if (label.empty()) {
    return true;
  }
  const utf8proc_propval_t first = bidi_class(label.front());
  const bool rtl = first == UTF8PROC_BIDI_CLASS_R || first == UTF8PROC_BIDI_CLASS_AL;
  if (!rtl && first != UTF8PROC_BIDI_CLASS_L) {
    return false;
  }
  bool european_number = false;
  bool arabic_number = false;
  for (const char32_t c : label) {
    const utf8proc_propval_t kind = bidi_class(c);
    european_number = european_number || kind == UTF8PROC_BIDI_CLASS_EN;
    arabic_number = arabic_number || kind == UTF8PROC_BIDI_CLASS_AN;
    const bool neutral = kind == UTF8PROC_BIDI_CLASS_EN || kind == UTF8PROC_BIDI_CLASS_ES ||
                         kind == UTF8PROC_BIDI_CLASS_CS || kind == UTF8PROC_BIDI_CLASS_ET ||
                         kind == UTF8PROC_BIDI_CLASS_ON || kind == UTF8PROC_BIDI_CLASS_BN ||
                         kind == UTF8PROC_BIDI_CLASS_NSM;
    const bool allowed =
        neutral || (rtl ? kind == UTF8PROC_BIDI_CLASS_R || kind == UTF8PROC_BIDI_CLASS_AL ||
                              kind == UTF8PROC_BIDI_CLASS_AN
                        : kind == UTF8PROC_BIDI_CLASS_L);
    if (!allowed) {
      return false;
    }
  }
  std::size_t end = label.size();
  while (end > 0 && bidi_class(label[end - 1]) == UTF8PROC_BIDI_CLASS_NSM) {
    --end;
  }
  if (end == 0) {
    return false;
  }
  const utf8proc_propval_t last = bidi_class(label[end - 1]);
  if (rtl) {
    return (last == UTF8PROC_BIDI_CLASS_R || last == UTF8PROC_BIDI_CLASS_AL ||
            last == UTF8PROC_BIDI_CLASS_EN || last == UTF8PROC_BIDI_CLASS_AN) &&
           !(european_number && arabic_number);
  }
  return last == UTF8PROC_BIDI_CLASS_L || last == UTF8PROC_BIDI_CLASS_EN;
}

// The checks of UTS #46 on the mapped labels: none opens with a combining
// mark, and a domain with right-to-left text follows the bidi rule throughout.
bool are_valid_labels(const std::vector<std::vector<char32_t>> &labels) {
  bool right_to_left = false;
  for (const std::vector<char32_t> &label : labels) {
    if (!label.empty() && is_mark(label.front())) {
      return false;
    }
    for (const char32_t c : label) {
      const utf8proc_propval_t kind = bidi_class(c);
      right_to_left = right_to_left || kind == UTF8PROC_BIDI_CLASS_R ||
                      kind == UTF8PROC_BIDI_CLASS_AL || kind == UTF8PROC_BIDI_CLASS_AN;
    }
  }
  return !right_to_left || std::all_of(labels.begin(), labels.end(), follows_bidi_rule);
}

} // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  bool ascii = true;
  for (const char c : domain) {
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  std::string lowered;
  if (ascii) {
    for (const char c : domain) {
      lowered += orlume::ascii_lower(c);
    }
  } else {
    // Joiners are allowed only after a virama; orlume takes none.
    if (domain.find("\u200C") != std::string_view::npos ||
        domain.find("\u200D") != std::string_view::npos) {
      return std::nullopt;
    }
    std::optional<std::string> mapped = map_domain(domain);
    if (!mapped) {
      return std::nullopt;
    }
    lowered = std::move(*mapped);
    std::vector<std::vector<char32_t>> labels;
    for (const std::string_view label : split_dots(lowered)) {
      labels.push_back(code_points(label));
    }
    if (!are_valid_labels(labels)) {
      return std::nullopt;
    }
  }
  std::string out;
  bool first = true;
  for (const std::string_view label : split_dots(lowered)) {
    if (!first) {
      out += '.';
    }
    first = false;
    const std::vector<char32_t> points = code_points(label);
    bool label_ascii = true;
    for (const char32_t c : points) {
      label_ascii = label_ascii && c < 0x80;
    }
    if (!label_ascii && orlume::starts_with_ignoring_ascii_case(label, "xn--")) {
      return std::nullopt; // only Punycode may follow the prefix
    }
    if (label_ascii && orlume::starts_with_ignoring_ascii_case(label, "xn--")) {
      // Already in ASCII form: it must decode to a label that maps to itself.
      if (!is_valid_ace_label(label.substr(4))) {
        return std::nullopt;
      }
      out += label;
      continue;
    }
    if (label_ascii) {
      out += label;
      continue;
    }
    const std::optional<std::string> encoded_label = punycode_encode(points);
    if (!encoded_label) {
      return std::nullopt;
    }
    out += "xn--" + *encoded_label;
  }
  if (out.empty()) {
    return std::nullopt;
  }
  return out;
}

std::optional<Url> parse_url(std::string_view input, const Url *base) {
  return UrlParser(input, base).run();
}

bool Url::is_special() const {
  return is_special_scheme(scheme);
}

std::optional<std::uint16_t> Url::port_or_default() const {
  return port ? port : default_port(scheme);
}

bool Url::has_same_origin(const Url &other) const {
  return scheme == other.scheme && host == other.host &&
         port_or_default() == other.port_or_default();
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) {
        out += ":" + password;
      }
      out += "@";
    }
    out += *host;
    if (port) {
      out += ":" + std::to_string(*port);
    }
  }
  if (opaque_path) {
    out += path.empty() ? std::string() : path[0];
  } else {
    if (!host && path.size() > 1 && path[0].empty()) {
      out += "/."; // "web+demo:/.//not-a-host/" stays a path
    }
    for (const std::string &segment : path) {
      out += "/" + segment;
    }
  }
  if (query) {
    out += "?" + *query;
  }
  if (fragment) {
    out += "#" + *fragment;
  }
  return out;
}

} // namespace url
