// The HTTP side of `orlume serve`: the built site as a reader sees it, on
// this machine only, with a script added to each page that reloads it after
// each good build and shows what went wrong after a failed one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/error.hpp"

namespace orlume {

// What the pages are told after a build.
struct PreviewState {
  std::uint64_t build = 0;          // counts the builds
  bool ok = true;                   // whether it succeeded
  std::string report;               // the error report of a failed build
  std::vector<std::string> missing; // the links of the notes that lead nowhere
};

// The path of the server's own event stream: it holds a "/", which no file of
// the flat site does, so no page can take it.
inline constexpr std::string_view EVENTS_PATH = "/.orlume/events";

class PreviewServer {
public:
  // Serves the regular files of the folder open as `site` (not taken; it must
  // outlive the server) on 127.0.0.1, on `port` or, when another program
  // has it, on the first free one of the nine after it (said on `err`); on a
  // port the system picks when `port` is 0.
  [[nodiscard]] static tl::expected<std::unique_ptr<PreviewServer>, CommandError>
  start(int site, std::uint16_t port, std::FILE *err);

  // Stops serving: every connection is closed, event streams included.
  ~PreviewServer();
  PreviewServer(const PreviewServer &) = delete;
  PreviewServer &operator=(const PreviewServer &) = delete;
  PreviewServer(PreviewServer &&) = delete;
  PreviewServer &operator=(PreviewServer &&) = delete;

  [[nodiscard]] std::uint16_t port() const;
  // Tells every open page, and every page opened from now on.
  void publish(const PreviewState &state);

  struct Shared; // what the connections' threads read

private:
  PreviewServer() = default;
  std::unique_ptr<Shared> shared_;
};

} // namespace orlume
