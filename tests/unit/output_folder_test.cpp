#include "core/output_folder.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "process.hpp"

namespace orlume {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string refusal(const fs::path &dir) {
  const Outcome outcome = check_output_dir(dir);
  return outcome ? "accepted" : outcome.error().message();
}

TEST(CheckOutputDir, AcceptsAMissingOrOwnFolder) {
  const TempDir dir;
  fs::create_directory(dir.path() / "site");
  fs::permissions(dir.path() / "site", fs::perms::owner_all | fs::perms::group_all |
                                           fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EQ(refusal(dir.path() / "site/"), "accepted");
  EXPECT_EQ(refusal(dir.path() / "absent/"), "accepted");
}

TEST(CheckOutputDir, RefusesWhatSomeoneElseCouldControl) {
  const TempDir dir;
  const fs::path &base = dir.path();
  fs::create_directory(base / "real");
  fs::create_directory_symlink(base / "real", base / "link");
  orlume::testing::write_file(base / "file", "x");
  fs::create_directory(base / "open");
  fs::permissions(base / "open", fs::perms::all);
  const std::string prefix = "refusing to use the output folder ";
  EXPECT_EQ(refusal(base / "link/"),
            prefix + (base / "link/").string() + ": it is a symbolic link");
  EXPECT_EQ(refusal(base / "file"), prefix + (base / "file").string() + ": it is not a folder");
  EXPECT_EQ(refusal(base / "open/"),
            prefix + (base / "open/").string() + ": other users can write to it");
  if (::geteuid() == 0) {
    fs::create_directory(base / "theirs");
    ASSERT_EQ(::chown((base / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(refusal(base / "theirs/"),
              prefix + (base / "theirs/").string() + ": it belongs to another user");
  }
}

} // namespace
} // namespace orlume
