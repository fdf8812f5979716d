/*
 * Checks that a command line turns into either a subcommand or an early exit. Each exact name must
 * give its subcommand, and anything close to one must give status 2 on the error stream.
 */
#include "orlume/cli.hpp"

#include <gtest/gtest.h>

namespace orlume {
namespace {

CommandLine parse(std::vector<std::string_view> args) {
  return parse_command_line(args);
}

TEST(ParseCommandLine, EachSubcommandByItsExactName) {
  EXPECT_EQ(std::get<Subcommand>(parse({"blog"})), Subcommand::Blog);
  EXPECT_EQ(std::get<Subcommand>(parse({"push"})), Subcommand::Push);
  EXPECT_EQ(std::get<Subcommand>(parse({"checkhealth"})), Subcommand::CheckHealth);
  EXPECT_EQ(std::get<Subcommand>(parse({"version"})), Subcommand::Version);
  EXPECT_EQ(std::get<Subcommand>(parse({"serve"})), Subcommand::Serve);
  // Another case, a trailing space, a shortened name, a lengthened one and a leading dash: no
  // trimming, folding or prefix matching.
  for (const std::string_view near_miss : {"BLOG", "blog ", "check", "versions", "-blog"}) {
    SCOPED_TRACE(near_miss);
    const CommandLine result = parse({near_miss});
    const auto *early = std::get_if<EarlyExit>(&result);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->status, 2);
    EXPECT_EQ(early->stream, EarlyExit::Stream::Err);
  }
}

} // namespace
} // namespace orlume
