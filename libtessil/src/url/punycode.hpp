// Punycode (RFC 3492): the ASCII form of one label of an international
// domain name, the part after its "xn--".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace url {

// One label of code points as Punycode; nothing when it overflows.
[[nodiscard]] std::optional<std::string> punycode_encode(const std::vector<char32_t> &label);
// The code points of a Punycode label (without its "xn--"); nothing when it
// is not one.
[[nodiscard]] std::optional<std::vector<char32_t>> punycode_decode(std::string_view text);

} // namespace url
