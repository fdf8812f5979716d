// The program flow: parse the command line, run one command, report.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace orlume {

// Everything the commands need that is fixed when orlume is built.
struct Settings {
  std::string_view version;
  std::filesystem::path blog_dir;
  std::filesystem::path images_dir;
  std::filesystem::path output_dir;
  std::string push_destination;
  std::string site_url;
  std::string site_owner;
  std::string authorization_value;
  std::chrono::seconds probe_timeout;
  std::uint16_t serve_port = 0; // 0: a port the system picks
};

// Runs the command named by `args` (the arguments after the program name) and
// returns the exit status: 0 success or help, 1 failed command, 2 usage error.
[[nodiscard]] int run(std::span<const std::string_view> args, const Settings &settings,
                      std::FILE *out, std::FILE *err);

} // namespace orlume
