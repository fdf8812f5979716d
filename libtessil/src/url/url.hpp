// Absolute URLs as web browsers read and write them: the parser and the
// serialisation of the WHATWG URL Standard. The link probe reads every
// destination and redirect location with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace url {

// A parsed URL, every part already in its serialised form (scheme and host in
// lower case, international host names in their ASCII form, the characters
// that must be percent-encoded encoded).
struct Url {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;   // none for "mailto:x"; "" for "file:///x"
  std::optional<std::uint16_t> port; // none when absent or the scheme's default
  bool opaque_path = false;          // "mailto:x": the path is one text, not segments
  std::vector<std::string> path;     // segments; one element holds an opaque path
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // The whole URL as text: "HTTP://Exemple.COM:80" gives "http://exemple.com/".
  [[nodiscard]] std::string href() const;
  // The port to connect to: the explicit one, or the scheme's default.
  [[nodiscard]] std::optional<std::uint16_t> port_or_default() const;
  [[nodiscard]] bool is_special() const;
  // The same scheme, host and port: "https://h:8443/" and "http://h:8443/"
  // are two origins, one of them in clear text.
  [[nodiscard]] bool has_same_origin(const Url &other) const;
};

// Parses `input` as a URL, relative to `base` when one is given (a redirect's
// location). Nothing when it is no URL: "#x", "notes/a.md" and "" without a
// base, "http://a b/", "http://h:99999/".
[[nodiscard]] std::optional<Url> parse_url(std::string_view input, const Url *base = nullptr);

} // namespace url
