/*
 * Pins the text of system errors, the wrapping of arbitrary error types in one command error, and
 * the report printed from either. Two local types play the part of an upper layer's errors: a
 * struct whose member functions give message and causes, and an enumeration served by a free
 * function. The tests wrap them, read back message, causes and source, and compare whole reports,
 * line breaks included.
 */
#include "core/error.hpp"

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace orlume {
namespace {

TEST(IoError, MessagesCarryTheSystemTextAndNumber) {
  EXPECT_EQ(IoError::from_errno(ENOENT).message(), "No such file or directory (os error 2)");
  EXPECT_EQ(IoError::from_errno(EACCES).message(), "Permission denied (os error 13)");
  EXPECT_EQ(IoError::invalid_utf8().message(), "stream did not contain valid UTF-8");
  EXPECT_EQ(IoError::invalid_utf8().os_error(), std::nullopt);
  EXPECT_EQ(IoError::from_errno(ENOENT).os_error(), ENOENT);
}

// A failure of some upper layer, with a cause, as a layer declares its own.
struct LayerError {
  std::string what;
  [[nodiscard]] std::string message() const { return "couche: " + what; }
  [[nodiscard]] static std::vector<std::string> causes() { return {"dessous", "plus bas"}; }
};

// An enumeration gives its text through a free function beside it.
enum class LayerCode { Zero };
// Sits in the enumeration's own namespace, where argument-dependent lookup finds it from templates
// defined earlier.
std::string_view message(LayerCode /*code*/) {
  return "code zero";
}

TEST(CommandError, CarriesTheMessageAndCausesOfItsSource) {
  const CommandError layer(LayerError{"x"});
  EXPECT_EQ(layer.message(), "couche: x");
  EXPECT_EQ(layer.causes(), (std::vector<std::string>{"dessous", "plus bas"}));
  EXPECT_EQ(format_report(layer),
            "Error: couche: x\n\nCaused by:\n    0: dessous\n    1: plus bas\n");

  const CommandError code(LayerCode::Zero);
  // The enumeration offers no causes, so the report ends after its first line.
  EXPECT_EQ(format_report(code), "Error: code zero\n");
  EXPECT_EQ(format_report(IoError::from_errno(ENOENT)),
            "Error: No such file or directory (os error 2)\n");
}

TEST(CommandError, TellsItsSourceKindAndCopiesKeepIt) {
  const CommandError io(IoError::from_errno(EACCES));
  const CommandError copy = io; // NOLINT(performance-unnecessary-copy-initialization)
  ASSERT_NE(copy.source_if<IoError>(), nullptr);
  EXPECT_EQ(copy.source_if<IoError>()->os_error(), EACCES);
  EXPECT_EQ(copy.source_if<LayerError>(), nullptr);
  // The temporary lives until the end of the full expression, so the pointer into it still holds
  // during the comparison.
  EXPECT_EQ(CommandError(LayerError{"y"}).source_if<LayerError>()->what, "y");
  EXPECT_EQ(CommandError(LayerError{"y"}).source_if<IoError>(), nullptr);
}

struct ReportCase {
  std::string name;
  std::vector<std::string> causes;
  std::string expected;
};

// A lone cause has no number. Several are numbered from 0, right-aligned in five columns, so 10
// starts one column before 9.
TEST(FormatReport, CauseLayout) {
  const ReportCase cases[] = {
      {"none", {}, "Error: top\n"},
      {"one", {"low"}, "Error: top\n\nCaused by:\n    low\n"},
      {"one on two lines", {"low\ner"}, "Error: top\n\nCaused by:\n    low\n    er\n"},
      {"several", {"a", "b\nc"}, "Error: top\n\nCaused by:\n    0: a\n    1: b\n       c\n"},
      {"eleven",
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"},
       "Error: top\n\nCaused by:\n    0: 0\n    1: 1\n    2: 2\n    3: 3\n    4: 4\n    5: 5\n"
       "    6: 6\n    7: 7\n    8: 8\n    9: 9\n   10: ten\n"},
  };
  for (const ReportCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_report("top", c.causes), c.expected);
  }
}

} // namespace
} // namespace orlume
