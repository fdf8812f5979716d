#include "url/host.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/utf8.hpp"
#include "url/encoding.hpp"
#include "url/punycode.hpp"

namespace url {
namespace {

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

using Ipv6Pieces = std::array<std::uint16_t, 8>;

// A decimal number from 0 to 255 without leading zero at `p`, `p` moved past it.
std::optional<unsigned> read_ipv4_byte(std::string_view text, std::size_t &p) {
  if (p >= text.size() || !is_ascii_digit(text[p])) {
    return std::nullopt;
  }
  std::optional<unsigned> number;
  for (; p < text.size() && is_ascii_digit(text[p]); ++p) {
    if (number && *number == 0) {
      return std::nullopt; // no leading zero
    }
    number = (number ? *number * 10 : 0) + static_cast<unsigned>(text[p] - '0');
    if (*number > 255) {
      return std::nullopt;
    }
  }
  return number;
}

// The IPv4 address that ends an IPv6 one ("::ffff:1.2.3.4"): `text`, all of
// it, into the two pieces from `piece` on.
bool read_ipv4_in_ipv6(std::string_view text, Ipv6Pieces &pieces, std::size_t &piece) {
  std::size_t numbers_seen = 0;
  for (std::size_t p = 0; p < text.size();) {
    if (numbers_seen > 0) {
      if (text[p] != '.' || numbers_seen >= 4) {
        return false;
      }
      ++p;
    }
    const std::optional<unsigned> number = read_ipv4_byte(text, p);
    if (!number) {
      return false;
    }
    pieces.at(piece) = static_cast<std::uint16_t>(pieces.at(piece) * 0x100 + *number);
    ++numbers_seen;
    if (numbers_seen == 2 || numbers_seen == 4) {
      ++piece;
    }
  }
  return numbers_seen == 4;
}

// Up to four hexadecimal digits at `p`, `p` moved past them.
unsigned read_ipv6_piece(std::string_view text, std::size_t &p) {
  unsigned value = 0;
  for (std::size_t length = 0; length < 4 && p < text.size() && is_ascii_hex(text[p]);
       ++length, ++p) {
    value = value * 16 + static_cast<unsigned>(hex_value(text[p]));
  }
  return value;
}

// "::" at `compress` stands for the zero pieces that make eight: the pieces
// read after it move to the end.
void expand_compressed(Ipv6Pieces &pieces, std::size_t read, std::size_t compress) {
  std::size_t swaps = read - compress;
  for (std::size_t piece = 7; piece != 0 && swaps > 0; --piece, --swaps) {
    std::swap(pieces.at(piece), pieces.at(compress + swaps - 1));
  }
}

std::optional<Ipv6Pieces> parse_ipv6(std::string_view input) {
  Ipv6Pieces pieces{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  if (input.starts_with(':')) {
    if (!input.starts_with("::")) {
      return std::nullopt;
    }
    p = 2;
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
    const std::size_t start = p;
    const unsigned value = read_ipv6_piece(input, p);
    const std::string_view rest = input.substr(p);
    if (rest.starts_with('.')) {
      if (p == start || piece > 6 || !read_ipv4_in_ipv6(input.substr(start), pieces, piece)) {
        return std::nullopt;
      }
      break;
    }
    if (rest == ":" || (!rest.empty() && !rest.starts_with(':'))) {
      return std::nullopt; // a colon at the end, or no colon after the piece
    }
    p += rest.empty() ? 0 : 1;
    pieces.at(piece) = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    expand_compressed(pieces, piece, *compress);
  } else if (piece != 8) {
    return std::nullopt;
  }
  return pieces;
}

std::string serialise_ipv6(const Ipv6Pieces &pieces) {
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

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A domain that is not all ASCII, mapped, its labels checked as UTS #46 asks;
// nothing when it cannot be a domain.
std::optional<std::string> mapped_domain(std::string_view domain) {
  // Joiners are allowed only after a virama; orlume takes none.
  if (domain.find("\u200C") != std::string_view::npos ||
      domain.find("\u200D") != std::string_view::npos) {
    return std::nullopt;
  }
  std::optional<std::string> mapped = map_domain(domain);
  if (!mapped) {
    return std::nullopt;
  }
  std::vector<std::vector<char32_t>> labels;
  for (const std::string_view label : split_dots(*mapped)) {
    labels.push_back(code_points(label));
  }
  if (!are_valid_labels(labels)) {
    return std::nullopt;
  }
  return mapped;
}

// One mapped label in its ASCII form: as it is when it is ASCII, in Punycode
// otherwise. Only Punycode may follow the prefix "xn--", and it must decode
// to a label that maps to itself.
std::optional<std::string> label_to_ascii(std::string_view label) {
  const bool ascii = is_ascii(label);
  if (orlume::starts_with_ignoring_ascii_case(label, "xn--") &&
      (!ascii || !is_valid_ace_label(label.substr(4)))) {
    return std::nullopt;
  }
  if (ascii) {
    return std::string(label);
  }
  const std::optional<std::string> encoded_label = punycode_encode(code_points(label));
  if (!encoded_label) {
    return std::nullopt;
  }
  return "xn--" + *encoded_label;
}

} // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string lowered;
  if (is_ascii(domain)) {
    for (const char c : domain) {
      lowered += orlume::ascii_lower(c);
    }
  } else {
    std::optional<std::string> mapped = mapped_domain(domain);
    if (!mapped) {
      return std::nullopt;
    }
    lowered = std::move(*mapped);
  }
  std::string out;
  bool first = true;
  for (const std::string_view label : split_dots(lowered)) {
    if (!first) {
      out += '.';
    }
    first = false;
    const std::optional<std::string> ascii_label = label_to_ascii(label);
    if (!ascii_label) {
      return std::nullopt;
    }
    out += *ascii_label;
  }
  if (out.empty()) {
    return std::nullopt;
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

} // namespace url
