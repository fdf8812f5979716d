// The commands of the test build (settings: home ".", output "site/"),
// each run in a fresh working directory.
#include <sys/stat.h>

#include <chrono>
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

// Their operations arrive later; the commands exist and succeed meanwhile.
TEST_F(Commands, BlogAndCheckhealthAreCommands) {
  for (const std::string name : {"blog", "checkhealth"}) {
    SCOPED_TRACE(name);
    const ProcessResult result = run({name});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
  }
}

} // namespace
} // namespace orlume::testing
