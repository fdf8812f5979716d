// One link destination asked over HTTP(S) whether it still answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace obsidian {

// The status of the last response, or a one-line error text: "builder error",
// or a kind followed by " for url (URL)".
using ProbeOutcome = tl::expected<std::uint16_t, std::string>;

inline constexpr std::uint16_t HTTP_OK = 200;
inline constexpr int MAX_REDIRECTS = 10;
inline constexpr std::string_view USER_AGENT = "CHECK_BROKEN_LINK/1.0";

// What the build fixes for every probe.
struct ProbeSettings {
  std::string authorization_value;   // sent as "authorization" while on the first host and port
  std::chrono::milliseconds timeout; // for the whole probe, redirects included
};

// A GET of `destination` by a client of its own (nothing shared with other
// probes), following redirects; the body is never read. Never fails: every
// failure is an error outcome.
[[nodiscard]] ProbeOutcome probe_link(std::string_view destination, const ProbeSettings &settings);

// Reads one environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char *(const char *name)>;

// The proxy for a request, from the usual variables.
struct ProxyChoice {
  std::string proxy;    // "" for none
  std::string no_proxy; // hosts that bypass it, as NO_PROXY writes them
};

// For "http": http_proxy, else HTTP_PROXY (ignored when REQUEST_METHOD is set:
// in a CGI program that variable comes from a request header); for "https":
// https_proxy or HTTPS_PROXY; then all_proxy or ALL_PROXY. Lower case first.
[[nodiscard]] ProxyChoice choose_proxy(std::string_view scheme, const EnvironmentLookup &getenv);

} // namespace obsidian
