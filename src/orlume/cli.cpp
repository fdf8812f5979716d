/*
 * Turns the arguments into either a subcommand to run or a text, stream and exit status to end on.
 * Nothing is printed here: the caller gets the text and does the writing. One table of subcommands
 * serves both the lookup and the help, so a new entry there is recognised and listed at once. Help
 * that was asked for goes to the output stream with status 0, while wrong usage goes to the error
 * stream with status 2.
 */
#include "orlume/cli.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "core/utf8.hpp"

namespace orlume {
namespace {

struct SubcommandInfo {
  std::string_view name;
  std::string_view description;
  Subcommand value;
};

// In the order the help lists them.
constexpr std::array SUBCOMMANDS{
    SubcommandInfo{"blog", "Génère les fichiers statiques du blog", Subcommand::Blog},
    SubcommandInfo{"push", "Pousse les fichiers générés du blog vers le serveur", Subcommand::Push},
    SubcommandInfo{"checkhealth", "Vérifie les liens cassés du blog", Subcommand::CheckHealth},
    SubcommandInfo{"version", "Donne la version du projet", Subcommand::Version},
    SubcommandInfo{"serve",
                   "Sert le blog sur cette machine et le reconstruit à chaque modification",
                   Subcommand::Serve},
};

constexpr std::string_view HELP_NAME = "help";
constexpr std::string_view HELP_DESCRIPTION =
    "Print this message or the help of the given subcommand(s)";
constexpr std::string_view OPTIONS_SECTION = "Options:\n  -h, --help  Print help\n";

bool is_help_option(std::string_view arg) {
  return arg == "-h" || arg == "--help";
}

// Names match exactly, case included, with no abbreviations: "Blog" or "check" finds nothing.
std::optional<SubcommandInfo> find_subcommand(std::string_view name) {
  for (const SubcommandInfo &info : SUBCOMMANDS) {
    if (info.name == name) {
      return info;
    }
  }
  return std::nullopt;
}

std::string usage_line(std::string_view tail) {
  return "Usage: " + std::string(PROGRAM_NAME) + " " + std::string(tail) + "\n";
}

std::string program_help() {
  // "help" is not in the table, so its width is the starting point and its row is added by hand
  // after the others.
  std::size_t width = HELP_NAME.size();
  for (const SubcommandInfo &info : SUBCOMMANDS) {
    width = std::max(width, info.name.size());
  }
  std::string text = usage_line("<COMMAND>") + "\nCommands:\n";
  const auto add_row = [&](std::string_view name, std::string_view description) {
    // Pads to the longest name plus two spaces: with "checkhealth" (11) the longest, "blog" is
    // followed by 11 - 4 + 2 = 9 spaces. The width must cover every name passed in, or the
    // unsigned subtraction would wrap.
    text.append("  ").append(name).append(width - name.size() + 2, ' ');
    text.append(description).append("\n");
  };
  for (const SubcommandInfo &info : SUBCOMMANDS) {
    add_row(info.name, info.description);
  }
  add_row(HELP_NAME, HELP_DESCRIPTION);
  text.append("\n").append(OPTIONS_SECTION);
  return text;
}

std::string subcommand_help(const SubcommandInfo &info) {
  return std::string(info.description) + "\n\n" + usage_line(info.name) + "\n" +
         std::string(OPTIONS_SECTION);
}

std::string help_command_help() {
  return std::string(HELP_DESCRIPTION) + "\n\n" + usage_line("help [COMMAND]") +
         "\nArguments:\n  [COMMAND]  The subcommand whose help to print\n";
}

EarlyExit help(std::string text) {
  return {std::move(text), EarlyExit::Stream::Out, 0};
}

// For "blog extra" the first line reads: error: unexpected argument 'extra' found.
EarlyExit usage_error(std::string_view problem, std::string_view arg, std::string_view usage) {
  std::string text = "error: " + std::string(problem) + " '" + to_text_lossy(arg) + "'";
  // The ending depends on the exact wording of the problem, so callers must keep this text
  // unchanged.
  if (problem == "unexpected argument") {
    text.append(" found");
  }
  text.append("\n\n").append(usage_line(usage));
  text.append("\nFor more information, try '--help'.\n");
  return {std::move(text), EarlyExit::Stream::Err, 2};
}

// "help", "help SUB".
CommandLine parse_help(std::span<const std::string_view> rest) {
  if (rest.empty()) {
    return help(program_help());
  }
  // Checked before the name is looked up: "help nope extra" complains about "extra", not "nope".
  if (rest.size() > 1) {
    return usage_error("unexpected argument", rest[1], "help [COMMAND]");
  }
  if (rest[0] == HELP_NAME || is_help_option(rest[0])) {
    return help(help_command_help());
  }
  if (const auto info = find_subcommand(rest[0])) {
    return help(subcommand_help(*info));
  }
  return usage_error("unrecognized subcommand", rest[0], "help [COMMAND]");
}

} // namespace

CommandLine parse_command_line(std::span<const std::string_view> args) {
  if (args.empty()) {
    // A run without arguments shows the same text as --help, but counts as wrong usage, so it does
    // not go through help().
    return EarlyExit{program_help(), EarlyExit::Stream::Err, 2};
  }
  const std::string_view first = args[0];
  if (is_help_option(first)) {
    return help(program_help());
  }
  // Must come before the lookup, which does not know "help" and would call it unrecognized.
  if (first == HELP_NAME) {
    return parse_help(args.subspan(1));
  }
  const auto info = find_subcommand(first);
  if (!info) {
    const bool looks_like_option = first.starts_with('-');
    return usage_error(looks_like_option ? "unexpected argument" : "unrecognized subcommand", first,
                       "<COMMAND>");
  }
  if (args.size() == 1) {
    return info->value;
  }
  // Arguments are read in order, as a parser would: help wins only when it
  // comes before anything unexpected.
  if (is_help_option(args[1])) {
    return help(subcommand_help(*info));
  }
  // Only the first extra argument is named, whatever follows it: "blog extra --help" reports
  // "extra".
  return usage_error("unexpected argument", args[1], info->name);
}

} // namespace orlume
