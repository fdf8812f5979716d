/*
 * Checks the messages, causes and numbers of the error types, and the report that format_report
 * makes of them. Errors of several kinds convert to CommandError, which supplies a message and a
 * list of causes. The layout of that list is tested apart, with plain strings.
 */
#include "core/error.hpp"

#include <cerrno>

#include <gtest/gtest.h>

namespace orlume {
namespace {

TEST(IoError, MessagesCarryTheSystemTextAndNumber) {
  EXPECT_EQ(IoError::from_errno(ENOENT).message(), "No such file or directory (os error 2)");
  EXPECT_EQ(IoError::from_errno(EACCES).message(), "Permission denied (os error 13)");
  EXPECT_EQ(IoError::invalid_utf8().message(), "stream did not contain valid UTF-8");
  // Invalid text is found by the program, not reported by a system call, so there is no number to
  // give.
  EXPECT_EQ(IoError::invalid_utf8().os_error(), std::nullopt);
  EXPECT_EQ(IoError::from_errno(ENOENT).os_error(), ENOENT);
}

// The numbers are pinned as well as the texts, so reordering the enumerators fails here.
TEST(PublicationError, ValuesAndMessages) {
  EXPECT_EQ(static_cast<int>(PublicationError::EmptyDate), 0);
  EXPECT_EQ(static_cast<int>(PublicationError::EmptyTag), 1);
  EXPECT_EQ(CommandError(PublicationError::EmptyDate).message(), "Pas de date");
  EXPECT_EQ(CommandError(PublicationError::EmptyTag).message(), "Pas de tag");
  EXPECT_TRUE(CommandError(PublicationError::EmptyTag).causes().empty());
}

TEST(CommandError, ReportsOfEachSourceKind) {
  EXPECT_EQ(format_report(PublicationError::EmptyTag), "Error: Pas de tag\n");
  EXPECT_EQ(format_report(IoError::from_errno(ENOENT)),
            "Error: No such file or directory (os error 2)\n");
  // The I/O error is both the end of the message and the cause of the walk error, so its text
  // appears twice in the report.
  const WalkError walk{"/home/b/Obsidian/05 - Blog/images/", IoError::from_errno(ENOENT)};
  EXPECT_EQ(format_report(walk), "Error: IO error for operation on /home/b/Obsidian/05 - "
                                 "Blog/images/: No such file or directory (os error 2)\n"
                                 "\n"
                                 "Caused by:\n"
                                 "    No such file or directory (os error 2)\n");
}

TEST(CommandError, WalkErrorPathIsShownAsTextAndMayBeAbsent) {
  // The byte 0xFF cannot occur in UTF-8, so it is shown as U+FFFD, whose bytes are EF BF BD. The
  // escape ends before "img" because "i" is not a hexadecimal digit.
  const CommandError with_bad_path(WalkError{"/tmp/\xFFimg", IoError::from_errno(EACCES)});
  EXPECT_EQ(with_bad_path.message(),
            "IO error for operation on /tmp/\xEF\xBF\xBDimg: Permission denied (os error 13)");
  EXPECT_EQ(with_bad_path.causes(), std::vector<std::string>{"Permission denied (os error 13)"});

  // With no path the message is the bare I/O text, yet the cause is still listed.
  const CommandError without_path(WalkError{std::nullopt, IoError::from_errno(EACCES)});
  EXPECT_EQ(without_path.message(), "Permission denied (os error 13)");
  EXPECT_EQ(without_path.causes().size(), 1U);
}

struct ReportCase {
  std::string name;
  std::vector<std::string> causes;
  std::string expected;
};

TEST(FormatReport, CauseLayout) {
  // A single cause is indented by four spaces, with no number. From two causes on, numbers are
  // right-aligned on five columns, "    9: 9" then "   10: ten", and further lines of a cause
  // start under its text, seven columns in.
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
