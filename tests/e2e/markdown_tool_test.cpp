// The Markdown library's command-line tool, run as a user runs it.
#include <gtest/gtest.h>

#include "process.hpp"

namespace orlume::testing {
namespace {

namespace fs = std::filesystem;

// The tool through the shell, which sets up its streams: "$0" is the tool.
ProcessResult run_tool(const std::string &script, const std::vector<std::string> &args = {}) {
  std::vector<std::string> shell_args{"-c", script, ORLUME_MARKDOWN_TOOL};
  shell_args.insert(shell_args.end(), args.begin(), args.end());
  return run_process("/bin/sh", shell_args);
}

TEST(MarkdownTool, ReadsARegularFileOrAPipeAndRefusesTheRest) {
  const TempDir dir;
  const fs::path note = dir.path() / "note.md";
  write_file(note, "# Titre *fin*\n");
  for (const std::string script : {"\"$0\" \"$1\"", "cat \"$1\" | \"$0\"", "\"$0\" - < \"$1\""}) {
    SCOPED_TRACE(script);
    const ProcessResult result = run_tool(script, {note.string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "<h1>Titre <em>fin</em></h1>\n");
    EXPECT_EQ(result.err, "");
  }
  // A named file is mapped, except an empty one, which has nothing to map.
  const fs::path empty = dir.path() / "empty.md";
  write_file(empty, "");
  const ProcessResult nothing = run_tool("\"$0\" \"$1\"", {empty.string()});
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.out, "");
  EXPECT_EQ(nothing.err, "");
  const struct {
    std::string input;
    std::string err;
  } refused[] = {
      {dir.path().string(), "markdown-to-html: " + dir.path().string() + ": Is a directory\n"},
      {"/dev/zero", "markdown-to-html: /dev/zero: not a regular file or a pipe\n"},
      {(dir.path() / "absent.md").string(),
       "markdown-to-html: " + (dir.path() / "absent.md").string() +
           ": No such file or directory\n"},
  };
  for (const auto &[input, err] : refused) {
    SCOPED_TRACE(input);
    const ProcessResult result = run_tool("\"$0\" \"$1\"", {input});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, err);
  }
}

// The first write that fails ends the conversion, with the reason, once.
TEST(MarkdownTool, StopsAtTheFirstFailedWrite) {
  const TempDir dir;
  const fs::path note = dir.path() / "long.md";
  std::string text;
  for (int i = 0; i < 100000; ++i) {
    text += "*un* paragraphe\n\n";
  }
  write_file(note, text);
  const struct {
    std::string script;
    std::string err;
  } cases[] = {
      {"\"$0\" \"$1\" > /dev/full", "markdown-to-html: standard output: No space left on device\n"},
      {"\"$0\" --events \"$1\" > /dev/full",
       "markdown-to-html: standard output: No space left on device\n"},
      {"\"$0\" \"$1\" >&-", "markdown-to-html: standard output: Bad file descriptor\n"},
  };
  for (const auto &[script, err] : cases) {
    SCOPED_TRACE(script);
    const ProcessResult result = run_tool(script, {note.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, err);
  }
}

} // namespace
} // namespace orlume::testing
