// The command line: five subcommands, no options but help.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace orlume {

inline constexpr std::string_view PROGRAM_NAME = "orlume";

enum class Subcommand { Blog, Push, CheckHealth, Version, Serve };

// The run ends on the command line itself: help was asked for, or the
// arguments are wrong. Nothing has been read or written yet.
struct EarlyExit {
  enum class Stream { Out, Err };
  std::string text;
  Stream stream;
  int status;
};

using CommandLine = std::variant<Subcommand, EarlyExit>;

// Parses the arguments that follow the program name.
[[nodiscard]] CommandLine parse_command_line(std::span<const std::string_view> args);

} // namespace orlume
