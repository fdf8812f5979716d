// The command line of the real program: help, version, usage errors.
#include <gtest/gtest.h>

#include "process.hpp"

namespace orlume::testing {
namespace {

// Compared whole, spaces and line breaks included: a new command or a reworded description must be
// copied here exactly.
const std::string PROGRAM_HELP =
    "Usage: orlume <COMMAND>\n"
    "\n"
    "Commands:\n"
    "  blog         Génère les fichiers statiques du blog\n"
    "  push         Pousse les fichiers générés du blog vers le serveur\n"
    "  checkhealth  Vérifie les liens cassés du blog\n"
    "  version      Donne la version du projet\n"
    "  serve        Sert le blog sur cette machine et le reconstruit à chaque modification\n"
    "  help         Print this message or the help of the given subcommand(s)\n"
    "\n"
    "Options:\n"
    "  -h, --help  Print help\n";

// A subcommand's help opens with its description, before the usage line; the program's own help
// opens with the usage line.
const std::string PUSH_HELP = "Pousse les fichiers générés du blog vers le serveur\n"
                              "\n"
                              "Usage: orlume push\n"
                              "\n"
                              "Options:\n"
                              "  -h, --help  Print help\n";

// Both programs: the one configured for this machine and the test build.
class CommandLine : public ::testing::TestWithParam<const char *> {
protected:
  // The program starts inside the temporary folder, so a file it created under a relative path
  // would show up in expect_nothing_created.
  ProcessResult run(const std::vector<std::string> &args) {
    ProcessOptions options;
    options.working_dir = dir_.path();
    return run_process(GetParam(), args, options);
  }
  // The program touched nothing in its working directory.
  void expect_nothing_created() { EXPECT_TRUE(list_dir(dir_.path()).empty()); }

private:
  // GoogleTest builds a new fixture for each test and parameter, so the folder starts fresh every
  // time; the runs inside one test share it.
  TempDir dir_;
};

// Leaving out the command counts as a usage error: the text is the one `--help` gives, but the
// stream and the status differ.
TEST_P(CommandLine, NoArgumentsPrintsHelpOnStandardErrorWithStatus2) {
  const ProcessResult result = run({});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, PROGRAM_HELP);
  expect_nothing_created();
}

TEST_P(CommandLine, HelpRequestsPrintOnStandardOutputWithStatus0) {
  const std::vector<std::vector<std::string>> program_help{{"-h"}, {"--help"}, {"help"}};
  for (const auto &args : program_help) {
    SCOPED_TRACE(args.front());
    const ProcessResult result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, PROGRAM_HELP);
    EXPECT_EQ(result.err, "");
  }
  const std::vector<std::vector<std::string>> push_help{
      {"help", "push"}, {"push", "--help"}, {"push", "-h"}};
  for (const auto &args : push_help) {
    // Every entry here has exactly two arguments, so front and back spell the whole command line.
    SCOPED_TRACE(args.front() + " " + args.back());
    const ProcessResult result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, PUSH_HELP);
    EXPECT_EQ(result.err, "");
  }
  expect_nothing_created();
}

// `push` is absent from the table because its full help text is compared in the test above.
TEST_P(CommandLine, EverySubcommandHasItsOwnHelp) {
  const std::pair<std::string, std::string> descriptions[] = {
      {"blog", "Génère les fichiers statiques du blog"},
      {"checkhealth", "Vérifie les liens cassés du blog"},
      {"version", "Donne la version du projet"},
      {"serve", "Sert le blog sur cette machine et le reconstruit à chaque modification"},
      {"help", "Print this message or the help of the given subcommand(s)"},
  };
  for (const auto &[name, description] : descriptions) {
    SCOPED_TRACE(name);
    const ProcessResult result = run({"help", name});
    EXPECT_EQ(result.status, 0);
    // Only the start is compared: for `blog`, the description, a blank line, then "Usage: orlume
    // blog". Arguments and options may follow freely.
    const std::string opening = description + "\n\nUsage: orlume ";
    EXPECT_TRUE(result.out.starts_with(opening + name)) << result.out;
  }
  // Both spellings must give the same text. The loop has already checked how `help blog` begins,
  // so two empty outputs cannot make the test pass.
  EXPECT_EQ(run({"blog", "--help"}).out, run({"help", "blog"}).out);
}

TEST_P(CommandLine, VersionPrintsOneLine) {
  const ProcessResult result = run({"version"});
  EXPECT_EQ(result.status, 0);
  // The number is written out here, so a change of the program's version must change this line
  // too.
  EXPECT_EQ(result.out, "orlume version 1.0.0\n");
  EXPECT_EQ(result.err, "");
  expect_nothing_created();
}

// The two parts of an error report that vary from case to case; the test supplies the fixed text
// around them.
struct UsageCase {
  std::vector<std::string> args;
  std::string first_line;
  std::string usage;
};

TEST_P(CommandLine, UsageErrorsExitWith2AndDoNothing) {
  // Names match whole and case-sensitively, and an empty argument is still taken as a name. A
  // stray argument is reported even when `--help` follows it. The byte FF, invalid in UTF-8, comes
  // back as U+FFFD, the bytes EF BF BD.
  const UsageCase cases[] = {
      {{"Blog"}, "error: unrecognized subcommand 'Blog'", "Usage: orlume <COMMAND>"},
      {{"bl"}, "error: unrecognized subcommand 'bl'", "Usage: orlume <COMMAND>"},
      {{""}, "error: unrecognized subcommand ''", "Usage: orlume <COMMAND>"},
      {{"--version"}, "error: unexpected argument '--version' found", "Usage: orlume <COMMAND>"},
      {{"-V"}, "error: unexpected argument '-V' found", "Usage: orlume <COMMAND>"},
      {{"blog", "extra"}, "error: unexpected argument 'extra' found", "Usage: orlume blog"},
      {{"push", "--dry-run"}, "error: unexpected argument '--dry-run' found", "Usage: orlume push"},
      {{"version", "extra", "--help"},
       "error: unexpected argument 'extra' found",
       "Usage: orlume version"},
      {{"help", "nosuch"},
       "error: unrecognized subcommand 'nosuch'",
       "Usage: orlume help [COMMAND]"},
      {{"help", "blog", "push"},
       "error: unexpected argument 'push' found",
       "Usage: orlume help [COMMAND]"},
      {{"\xFF"}, "error: unrecognized subcommand '\xEF\xBF\xBD'", "Usage: orlume <COMMAND>"},
  };
  for (const UsageCase &c : cases) {
    SCOPED_TRACE(c.first_line);
    const ProcessResult result = run(c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              c.first_line + "\n\n" + c.usage + "\n\nFor more information, try '--help'.\n");
  }
  // Checked once, after all the cases, since they share one folder.
  expect_nothing_created();
}

// Every test above runs once for each of these two program paths.
INSTANTIATE_TEST_SUITE_P(Programs, CommandLine,
                         ::testing::Values(ORLUME_PROGRAM, ORLUME_TEST_PROGRAM),
                         [](const auto &info) {
                           // The index follows the order of Values above, so swapping the programs
                           // would swap their labels. A path could not serve as the label, since
                           // GoogleTest allows only letters, digits and underscores there.
                           return info.index == 0 ? std::string("Configured")
                                                  : std::string("TestBuild");
                         });

} // namespace
} // namespace orlume::testing
