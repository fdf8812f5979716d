/*
 * Exercises the output folder on real temporary directories: which folders it accepts, how it
 * creates one, and when a file is written, replaced or left alone. Most tests open the folder,
 * plant a state with plain file system calls, act through the opened object, then judge the result
 * from outside by contents, inode, mode or listing. Opening also clears leftovers of an
 * interrupted build and waits while another opened object holds the same folder, so the lifetime
 * of each object matters here.
 */
#include "core/output_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "process.hpp"

namespace orlume {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// What opening an existing folder, as push does, says of it.
std::string refusal(const fs::path &dir) {
  // Success is turned into a word of its own, so accepted and refused folders are compared in the
  // same way.
  const auto opened = OutputFolder::open(dir, OutputFolder::Missing::Refuse);
  return opened ? "accepted" : opened.error().message();
}

// Contents given as these pieces, in order.
Produce pieces(std::vector<std::string> texts) {
  // The texts are owned by the function and only read, so running it again yields the same pieces.
  // An empty text is handed over as a piece too.
  return [texts = std::move(texts)](const Take &take) {
    for (const std::string &text : texts) {
      take(text);
    }
  };
}

TEST(CheckOutputDir, AcceptsAnOwnFolderAndPushRefusesAMissingOne) {
  const TempDir dir;
  fs::create_directory(dir.path() / "site");
  // The mode is set outright to 0755, because a umask such as 002 would leave the new folder
  // group-writable and have it refused.
  fs::permissions(dir.path() / "site", fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
  EXPECT_EQ(refusal(dir.path() / "site/"), "accepted");
  EXPECT_EQ(refusal(dir.path() / "absent/"),
            "refusing to use the output folder " + (dir.path() / "absent/").string() +
                ": it does not exist, so nothing has been built there: run `orlume blog` first");
  // Refusing must not create the folder on the way.
  EXPECT_FALSE(fs::exists(dir.path() / "absent"));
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
  // With a trailing slash the system resolves the link to the folder behind it, so a plain look at
  // this path would show an ordinary folder. The link has to be noticed despite the slash.
  EXPECT_EQ(refusal(base / "link/"),
            prefix + (base / "link/").string() + ": it is a symbolic link");
  EXPECT_EQ(refusal(base / "file"), prefix + (base / "file").string() + ": it is not a folder");
  // Mode 0777 lets both group and others write, and the message about others is the one expected.
  // The group's message is reached below with 0770.
  EXPECT_EQ(refusal(base / "open/"),
            prefix + (base / "open/").string() + ": other users can write to it");
  fs::create_directory(base / "group");
  fs::permissions(base / "group", fs::perms::owner_all | fs::perms::group_all);
  EXPECT_EQ(refusal(base / "group/"),
            prefix + (base / "group/").string() + ": its group can write to it");
  fs::create_directory(base / "listed");
  fs::permissions(base / "listed", fs::perms::owner_all);
  // Where the file system takes access lists, the list's own message is expected even though the
  // folder was first set to 0700. Elsewhere the case is skipped with a notice.
  if (orlume::testing::grant_write_by_access_list(base / "listed", 65534)) {
    EXPECT_EQ(refusal(base / "listed/"),
              prefix + (base / "listed/").string() + ": its access list lets others write to it");
  } else {
    std::cout << "skipped: the file system of " << base << " has no access lists\n";
  }
  // Giving a folder away needs privileges, so this case runs as root only.
  if (::geteuid() == 0) {
    fs::create_directory(base / "theirs");
    ASSERT_EQ(::chown((base / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(refusal(base / "theirs/"),
              prefix + (base / "theirs/").string() + ": it belongs to another user");
  }
}

TEST(OutputFolder, CreatesTheFolderNeverGroupOrOtherWritable) {
  const TempDir dir;
  // A umask of 0 takes no bits away, so the mode checked below is the one the opening itself
  // chose. The umask belongs to the whole process and is put back before an assertion can leave
  // the test.
  const mode_t saved = ::umask(0);
  const auto output = OutputFolder::open(dir.path() / "site/");
  ::umask(saved);
  ASSERT_TRUE(output) << output.error().message();
  EXPECT_EQ(fs::status(dir.path() / "site").permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                fs::perms::others_read | fs::perms::others_exec);
  // The same checks as the path check, on the opened folder.
  fs::create_directory(dir.path() / "group");
  fs::permissions(dir.path() / "group", fs::perms::owner_all | fs::perms::group_all);
  const auto refused = OutputFolder::open(dir.path() / "group");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "refusing to use the output folder " +
                                           (dir.path() / "group").string() +
                                           ": its group can write to it");
}

// A link planted under a file's name is replaced; what it points to stays.
TEST(OutputFolder, WritesReplaceAPlantedLinkAndLeaveItsTargetAlone) {
  const TempDir dir;
  const fs::path site = dir.path() / "site";
  const auto output = OutputFolder::open(site);
  ASSERT_TRUE(output);
  const fs::path victim = dir.path() / "victim";
  orlume::testing::write_file(victim, "precious");
  // Both links are planted after the opening, so it is the write and the copy that have to deal
  // with them.
  fs::create_symlink(victim, site / "Note.html");
  fs::create_symlink(victim, site / "photo.jpg");
  const fs::path image = dir.path() / "photo.jpg";
  orlume::testing::write_file(image, "jpeg bytes");
  // Mode 0640 differs from the 0644 that write gives, which shows that a copied file takes the
  // mode of its source.
  fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  ASSERT_TRUE(output->write("Note.html", whole("<p>page</p>")));
  const int source = ::open(image.c_str(), O_RDONLY);
  ASSERT_TRUE(output->copy_in(source, "photo.jpg"));
  ::close(source);

  EXPECT_EQ(orlume::testing::read_file(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(site / "Note.html"));
  EXPECT_EQ(orlume::testing::read_file(site / "Note.html"), "<p>page</p>");
  EXPECT_FALSE(fs::is_symlink(site / "photo.jpg"));
  EXPECT_EQ(orlume::testing::read_file(site / "photo.jpg"), "jpeg bytes");
  EXPECT_EQ(fs::status(site / "photo.jpg").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The exact listing also proves that no temporary file stayed behind.
  EXPECT_EQ(orlume::testing::list_dir(site), (std::vector<std::string>{"Note.html", "photo.jpg"}));
  EXPECT_TRUE(output->has_file("Note.html"));
  // The file does exist one level up, so the answer comes from the name leading out of the folder,
  // not from a missing file.
  EXPECT_FALSE(output->has_file("../victim"));
}

// The same bytes again leave the file as it was, its inode and time included;
// other bytes, or a file that is also linked from elsewhere, are replaced.
TEST(OutputFolder, RewritingTheSameBytesLeavesTheFileAlone) {
  const TempDir dir;
  const fs::path site = dir.path() / "site";
  auto output = OutputFolder::open(site);
  ASSERT_TRUE(output);
  const auto inode = [](const fs::path &file) {
    struct stat status {};
    // A fatal assertion returns from a void function and cannot be used in a lambda that returns a
    // value.
    EXPECT_EQ(::stat(file.c_str(), &status), 0);
    return status.st_ino;
  };
  ASSERT_TRUE(output->write("page.html", whole("<p>un</p>")));
  const ino_t first = inode(site / "page.html");
  ASSERT_TRUE(output->write("page.html", whole("<p>un</p>")));
  EXPECT_EQ(inode(site / "page.html"), first);
  // Both texts are 9 bytes long, so comparing sizes would not be enough to notice the change.
  ASSERT_TRUE(output->write("page.html", whole("<p>de</p>"))); // same size, other bytes
  EXPECT_NE(inode(site / "page.html"), first);
  EXPECT_EQ(testing::read_file(site / "page.html"), "<p>de</p>");
  ASSERT_TRUE(output->write("page.html", whole("<p>deux</p>")));
  EXPECT_EQ(testing::read_file(site / "page.html"), "<p>deux</p>");
  // The same, with the contents in pieces, compared across their bounds.
  const ino_t second = inode(site / "page.html");
  ASSERT_TRUE(output->write("page.html", pieces({"<p>d", "", "eux</p>"})));
  EXPECT_EQ(inode(site / "page.html"), second);
  // Eleven bytes as before, and the first six agree. The difference is in the seventh, at the
  // start of the third piece.
  ASSERT_TRUE(output->write("page.html", pieces({"<p>d", "eu", "X</p>"})));
  EXPECT_EQ(testing::read_file(site / "page.html"), "<p>deuX</p>");
  ASSERT_TRUE(output->write("page.html", whole("<p>deux</p>")));

  testing::write_file(dir.path() / "elsewhere", "<p>deux</p>");
  fs::remove(site / "page.html");
  // The bytes match, but the page now shares its inode with a file outside the folder. It must get
  // an inode of its own, which brings the other file's link count back to 1.
  fs::create_hard_link(dir.path() / "elsewhere", site / "page.html");
  ASSERT_TRUE(output->write("page.html", whole("<p>deux</p>")));
  EXPECT_NE(inode(site / "page.html"), inode(dir.path() / "elsewhere"));
  EXPECT_EQ(fs::hard_link_count(dir.path() / "elsewhere"), 1U);
}

TEST(OutputFolder, ProducedContentsAreComparedWholeBeforeARewrite) {
  const TempDir dir;
  const fs::path site = dir.path() / "site";
  auto output = OutputFolder::open(site);
  ASSERT_TRUE(output);
  ASSERT_TRUE(output->write("f", whole("abcdef")));
  struct stat before {};
  ASSERT_EQ(::stat((site / "f").c_str(), &before), 0);
  ASSERT_TRUE(output->write("f", pieces({"ab", "", "cdef"})));
  struct stat after {};
  ASSERT_EQ(::stat((site / "f").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);               // the same bytes: left alone
  // Every byte produced matches the file, which still has "def" left. Equality therefore needs the
  // end of the file as well.
  ASSERT_TRUE(output->write("f", pieces({"ab", "c"}))); // a prefix of the file
  EXPECT_EQ(testing::read_file(site / "f"), "abc");
  ASSERT_TRUE(output->write("f", pieces({"abc", "d"}))); // the file is a prefix
  EXPECT_EQ(testing::read_file(site / "f"), "abcd");
}

TEST(OutputFolder, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  const TempDir dir;
  const fs::path site = dir.path() / "site";
  const auto output = OutputFolder::open(site);
  ASSERT_TRUE(output);
  // A folder cannot be replaced by a file: the rename fails.
  fs::create_directories(site / "Taken.html" / "inside");
  const Outcome written = output->write("Taken.html", whole("page"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "Is a directory (os error 21)");
  // The descriptor is valid, but a folder cannot be read like a file, so it is the copying that
  // fails.
  const int folder = ::open(site.c_str(), O_RDONLY | O_DIRECTORY);
  const Outcome copied = output->copy_in(folder, "copie");
  ::close(folder);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().message(), "Invalid argument (os error 22)");
  // Neither "copie" nor a temporary file may remain after the two failures.
  EXPECT_EQ(orlume::testing::list_dir(site), (std::vector<std::string>{"Taken.html"}));
}

TEST(OutputFolder, OpeningRemovesWhatAnInterruptedBuildLeft) {
  const TempDir dir;
  const fs::path site = dir.path() / "site";
  fs::create_directory(site);
  // Set explicitly so that the umask cannot make the folder one that opening refuses.
  fs::permissions(site, fs::perms::owner_all);
  const std::vector<std::string> kept{".orlume-partial-short", ".orlume-partial-x.html",
                                      "Note.html"};
  for (const std::string &name : kept) {
    orlume::testing::write_file(site / name, "kept");
  }
  // The one file to be removed: twelve letters and digits follow the prefix, whereas the kept
  // names have five letters there or contain a dot.
  orlume::testing::write_file(site / ".orlume-partial-Ab3dEf6hIj9L", "<p>cut off");
  // A folder of that form is none of ours: left alone, and no reason to stop.
  fs::create_directory(site / ".orlume-partial-FolderXYZ12");
  // The opened object is gone at the end of this statement, so the next opening of the same folder
  // has nothing to wait for.
  ASSERT_TRUE(OutputFolder::open(site));
  std::vector<std::string> left = kept;
  // "F" sorts before "s" and "x", so inserting at the front keeps the expected names in byte
  // order.
  left.insert(left.begin(), ".orlume-partial-FolderXYZ12");
  EXPECT_EQ(orlume::testing::list_dir(site), left);
  ASSERT_TRUE(OutputFolder::open(site)->write("Note.html", whole("<p>page</p>")));
}

// Pages are published 0644 whatever the umask, and a page left writable by
// others by an older build is mended though its bytes are the same.
TEST(OutputFolder, FilesAre0644WhateverTheUmask) {
  const TempDir dir;
  const fs::path site = dir.path() / "site";
  const auto output = OutputFolder::open(site);
  ASSERT_TRUE(output);
  const auto mode = [&](const char *name) {
    struct stat status {};
    EXPECT_EQ(::stat((site / name).c_str(), &status), 0);
    // Drops the file type but keeps the special bits, so equality with 0644 also rules out setuid,
    // setgid and sticky.
    return status.st_mode & 07777;
  };
  // Under 077 a file merely created with 0644 would end up 0600, and under 0 one created with 0666
  // would stay writable by others.
  for (const mode_t umask : {mode_t{0}, mode_t{002}, mode_t{077}}) {
    SCOPED_TRACE(umask);
    const mode_t saved = ::umask(umask);
    // Without the removal, later rounds would find the same bytes in place and create no file
    // under the new umask. In the first round there is nothing to remove, which is no error.
    fs::remove(site / "page.html");
    const Outcome written = output->write("page.html", whole("<p>page</p>"));
    ::umask(saved);
    ASSERT_TRUE(written);
    EXPECT_EQ(mode("page.html"), 0644U);
  }
  ASSERT_EQ(::chmod((site / "page.html").c_str(), 0666), 0);
  ASSERT_TRUE(output->write("page.html", whole("<p>page</p>")));
  EXPECT_EQ(mode("page.html"), 0644U);
}

// One build at a time in a folder: a second one waits for the first, and
// says so, rather than removing its temporaries under it.
TEST(OutputFolder, ASecondOpeningWaitsForTheFirstToEnd) {
  const TempDir dir;
  const fs::path site = dir.path() / "site/";
  // Held in an optional so that the first opening can be ended in the middle of the test.
  std::optional<OutputFolder> first;
  first.emplace(OutputFolder::open(site).value());
  // Planted after the first opening, which would otherwise have removed it. It has to survive the
  // wait and go once the second opening gets its turn.
  orlume::testing::write_file(site / ".orlume-partial-InProgress12", "<p>being written");
  std::FILE *notices = std::tmpfile();
  std::atomic<bool> opened = false;
  std::thread second([&] {
    const auto output = OutputFolder::open(site, OutputFolder::Missing::Create, notices);
    EXPECT_TRUE(output);
    opened = true;
  });
  // A thread that is slow to start cannot make the next check fail, since the flag then stays
  // false as well.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(opened);
  EXPECT_TRUE(fs::exists(site / ".orlume-partial-InProgress12"))
      << "not the waiting one's to remove";
  // Must come before the join: the second thread is waiting for this object, and joining first
  // would block forever.
  first.reset();
  second.join();
  EXPECT_TRUE(opened);
  EXPECT_FALSE(fs::exists(site / ".orlume-partial-InProgress12"));
  // Read after the join, when the other thread can no longer write to it.
  const std::string said = testing::take_written(notices);
  EXPECT_EQ(said, "Waiting for the other orlume working in " + site.string() + " to finish...\n");
}

} // namespace
} // namespace orlume
