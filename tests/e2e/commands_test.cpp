// The commands of the test build (settings: home ".", output "site/"),
// each run in a fresh working directory.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "process.hpp"

namespace orlume::testing {
namespace {

namespace fs = std::filesystem;

class Commands : public ::testing::Test {
protected:
  Commands() { fs::create_directory(bin_); }

  ProcessResult run(const std::vector<std::string> &args, ProcessOptions options = {}) {
    options.working_dir = home();
    return run_process(ORLUME_TEST_PROGRAM, args, options);
  }
  [[nodiscard]] fs::path home() const { return dir_.path(); }
  [[nodiscard]] const fs::path &bin() const { return bin_; }

  // Options with PATH set to the folder of fake programs alone.
  [[nodiscard]] ProcessOptions with_fake_path() const {
    ProcessOptions options;
    options.path_variable = bin_.string();
    return options;
  }

  // A stand-in for rsync that logs its arguments, working directory and one
  // environment variable, then exits with `status`. PATH holds nothing else, so
  // it uses shell built-ins only.
  void install_fake_rsync(int status) {
    const fs::path script = bin_ / "rsync";
    write_file(script,
               "#!/bin/sh\n"
               "{ echo \"argc=$#\"; for a in \"$@\"; do echo \"arg=$a\"; done\n"
               "  echo \"cwd=$(pwd)\"; echo \"marker=$ORLUME_TEST_MARKER\"; echo end; } > '" +
                   log_path().string() +
                   "'\n"
                   "exit " +
                   std::to_string(status) + "\n");
    fs::permissions(script, fs::perms::owner_all);
  }

  [[nodiscard]] fs::path log_path() const { return dir_.path() / "rsync.log"; }

  // The fake's log; it may run on after orlume has returned, so wait for it.
  [[nodiscard]] std::string rsync_log() const {
    std::string log;
    for (int tries = 0; tries < 500 && !log.ends_with("end\n"); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      log = fs::exists(log_path()) ? read_file(log_path()) : "(rsync never ran)";
    }
    return log;
  }

private:
  TempDir dir_;
  fs::path bin_ = dir_.path() / "bin";
};

TEST_F(Commands, PushStartsRsyncWithThreeArgumentsAndDoesNotWait) {
  for (const int rsync_status : {0, 23}) { // a failed transfer is rsync's own affair
    SCOPED_TRACE(rsync_status);
    fs::remove(log_path());
    install_fake_rsync(rsync_status);
    // The tests run one after the other: nothing else reads the environment.
    ::setenv("ORLUME_TEST_MARKER", "inherited", 1); // NOLINT(concurrency-mt-unsafe)
    const ProcessResult result = run({"push"}, with_fake_path());
    ::unsetenv("ORLUME_TEST_MARKER"); // NOLINT(concurrency-mt-unsafe)
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Envoi des données...\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(rsync_log(), "argc=3\n"
                           "arg=-avz\n"
                           "arg=site/\n"
                           "arg=blog@test.invalid:/opt/blog-orlume\n"
                           "cwd=" +
                               fs::canonical(home()).string() +
                               "\n"
                               "marker=inherited\n"
                               "end\n");
  }
}

TEST_F(Commands, PushAndBlogRefuseAnOutputFolderThatIsALink) {
  install_fake_rsync(0);
  fs::create_directory(home() / "elsewhere");
  fs::create_directory_symlink(home() / "elsewhere", home() / "site");
  for (const std::string command : {"push", "blog"}) {
    SCOPED_TRACE(command);
    const ProcessResult result = run({command}, with_fake_path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "Error: refusing to use the output folder site/: it is a symbolic link\n");
  }
  EXPECT_FALSE(fs::exists(log_path())) << "rsync must not start";
  EXPECT_TRUE(fs::is_empty(home() / "elsewhere"));
}

TEST_F(Commands, PushWithoutRsyncReportsTheMissingFile) {
  const ProcessResult result = run({"push"}, with_fake_path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error: No such file or directory (os error 2)\n");
}

TEST_F(Commands, FailureWithStandardErrorClosedStillExits1) {
  ProcessOptions options = with_fake_path();
  options.close_stderr = true;
  const ProcessResult result = run({"push"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
}

TEST_F(Commands, VersionThatCannotBeWrittenFails) {
  ProcessOptions options;
  options.close_stdout = true;
  const ProcessResult result = run({"version"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Error: Bad file descriptor (os error 9)\n");
}

// The vault of tests/e2e/vault, built; its pages were checked by hand and
// stand in tests/e2e/expected.
TEST_F(Commands, BlogWritesEveryPageExactly) {
  fs::copy(fs::path(ORLUME_TEST_DATA) / "vault", home(), fs::copy_options::recursive);
  const ProcessResult result = run({"blog"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // The walk follows the folder listing, so the lines may come in any order.
  std::vector<std::string> lines;
  std::istringstream out(result.out);
  for (std::string line; std::getline(out, line);) {
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"Building: ./Obsidian/05 - Blog/Mon billet.md",
                                             "Building: ./Obsidian/05 - Blog/Voyages/Brouillon.md",
                                             "Building: ./Obsidian/05 - Blog/À propos.md"}));
  const fs::path expected = fs::path(ORLUME_TEST_DATA) / "expected";
  EXPECT_EQ(list_dir(home() / "site"), list_dir(expected));
  for (const std::string &page : list_dir(expected)) {
    SCOPED_TRACE(page);
    EXPECT_EQ(read_file(home() / "site" / page), read_file(expected / page));
  }

  // Again: the same files; a note deleted since leaves its old page.
  fs::remove(home() / "Obsidian" / "05 - Blog" / "Voyages" / "Brouillon.md");
  EXPECT_EQ(run({"blog"}).status, 0);
  EXPECT_EQ(list_dir(home() / "site"), list_dir(expected));
  for (const std::string &page : list_dir(expected)) {
    SCOPED_TRACE(page);
    EXPECT_EQ(read_file(home() / "site" / page), read_file(expected / page));
  }
}

TEST_F(Commands, BlogStopsAtTheFirstNoteThatCannotBePublished) {
  const fs::path blog = home() / "Obsidian" / "05 - Blog";
  fs::create_directories(blog);
  const std::pair<std::string, std::string> cases[] = {
      {"+++\nupdated = 2024-01-01\n+++\n#tag\n", "Error: Pas de date\n"},
      {"+++\ndate = 2024-01-01\n+++\nsans étiquette\n", "Error: Pas de tag\n"},
      {"+++\ndate = 2024-01-01\n+++\n#tag caf\xE9\n",
       "Error: stream did not contain valid UTF-8\n"},
  };
  for (const auto &[note, error] : cases) {
    SCOPED_TRACE(error);
    write_file(blog / "seule.md", note);
    const ProcessResult result = run({"blog"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Building: ./Obsidian/05 - Blog/seule.md\n");
    EXPECT_EQ(result.err, error);
    EXPECT_FALSE(fs::exists(home() / "site" / "seule.html"));
  }
}

} // namespace
} // namespace orlume::testing
