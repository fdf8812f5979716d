// The loopback servers of the link probe tests (probe_servers.py), started for
// as long as the object lives.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "process.hpp"

namespace orlume::testing {

class ProbeServers {
public:
  ProbeServers();
  ~ProbeServers();
  ProbeServers(const ProbeServers &) = delete;
  ProbeServers &operator=(const ProbeServers &) = delete;

  // "http://127.0.0.1:PORT" of the main server, the second port, the TLS one
  // ("https://") and the proxy.
  [[nodiscard]] std::string main() const { return "http://127.0.0.1:" + std::to_string(main_); }
  [[nodiscard]] std::string other() const { return "http://127.0.0.1:" + std::to_string(other_); }
  [[nodiscard]] std::string tls() const { return "https://127.0.0.1:" + std::to_string(tls_); }
  [[nodiscard]] std::string proxy() const { return "http://127.0.0.1:" + std::to_string(proxy_); }

  // The requests received so far, one line each: server, path, client port,
  // then the headers, tab-separated.
  [[nodiscard]] std::vector<std::string> requests() const;
  void clear_requests() const;

private:
  TempDir dir_;
  pid_t pid_ = -1;
  int input_ = -1; // the server's standard input: it stops when this closes
  std::uint16_t main_ = 0;
  std::uint16_t other_ = 0;
  std::uint16_t tls_ = 0;
  std::uint16_t proxy_ = 0;
};

// The proxy variables that the tests set or clear, all of them.
inline const std::vector<std::string> PROXY_VARIABLES = {
    "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",   "all_proxy",
    "ALL_PROXY",  "no_proxy",   "NO_PROXY",    "REQUEST_METHOD"};

} // namespace orlume::testing
