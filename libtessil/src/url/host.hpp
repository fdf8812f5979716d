// The host of a URL: a domain in its ASCII form (the UTS #46 processing the
// URL Standard asks for), an IPv4 or IPv6 address, or the opaque host of a
// scheme that is not special.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url {

// The serialised host of `input` (as written between "//" and the port), for
// a special scheme ("http", "file", ...) or another one; nothing when it is
// no host: "a b", "[1::2::3]", "xn--".
[[nodiscard]] std::optional<std::string> parse_host(std::string_view input, bool special);

// The ASCII form of an international domain label sequence, "bücher.example"
// to "xn--bcher-kva.example", lower case; nothing when it cannot be one.
// libidn2 2.3.3 gives other results: it checks hyphens and lengths, which the
// URL Standard does not ("axn--", a label of 100,000 letters), and maps "ẞ"
// to "ss" (Unicode 15.1 keeps it as "ß").
[[nodiscard]] std::optional<std::string> domain_to_ascii(std::string_view domain);

} // namespace url
