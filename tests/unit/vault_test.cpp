// The note walk and the note read, on real temporary folders.
#include "obsidian/vault.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.hpp"

namespace obsidian {
namespace {

namespace fs = std::filesystem;
using orlume::testing::TempDir;
using orlume::testing::write_file;

std::vector<std::string> walk(const fs::path &root) {
  std::vector<std::string> paths;
  for (const NoteEntry &entry : walk_notes(root)) {
    paths.push_back(entry.path.string());
  }
  std::sort(paths.begin(), paths.end()); // the walk itself follows the listing order
  return paths;
}

TEST(WalkError, ReportsThePathAsTextAndTheIoErrorAsItsCause) {
  const WalkError walk{"/home/b/Obsidian/05 - Blog/images/", orlume::IoError::from_errno(ENOENT)};
  EXPECT_EQ(orlume::format_report(walk), "Error: IO error for operation on /home/b/Obsidian/05 - "
                                         "Blog/images/: No such file or directory (os error 2)\n"
                                         "\n"
                                         "Caused by:\n"
                                         "    No such file or directory (os error 2)\n");

  const orlume::CommandError with_bad_path(
      WalkError{"/tmp/\xFFimg", orlume::IoError::from_errno(EACCES)});
  EXPECT_EQ(with_bad_path.message(),
            "IO error for operation on /tmp/\xEF\xBF\xBDimg: Permission denied (os error 13)");
  EXPECT_EQ(with_bad_path.causes(), std::vector<std::string>{"Permission denied (os error 13)"});

  const orlume::CommandError without_path(
      WalkError{std::nullopt, orlume::IoError::from_errno(EACCES)});
  EXPECT_EQ(without_path.message(), "Permission denied (os error 13)");
  EXPECT_EQ(without_path.causes().size(), 1U);
}

TEST(HasNoteExtension, TheTextAfterTheLastDotIsExactlyMd) {
  for (const char *yes : {"a.md", "a.b.md", "notes.old.md", "Archive.md", "..md"}) {
    EXPECT_TRUE(has_note_extension(yes)) << yes;
  }
  for (const char *no : {"A.MD", "a.Md", "a.markdown", "md", ".md", "..", "a.md.txt", "a."}) {
    EXPECT_FALSE(has_note_extension(no)) << no;
  }
}

TEST(WalkNotes, FindsNotesAtAnyDepthAndNothingElse) {
  const TempDir dir;
  const fs::path root = dir.path() / "05 - Blog";
  fs::create_directories(root / "un" / "deux" / "trois");
  fs::create_directories(root / "Archive.md");
  fs::create_directories(root / "images");
  for (const char *name :
       {"a.md", "notes.old.md", "Note.MD", "Note.markdown", ".md", "md", "un/deux/trois/profond.md",
        "Archive.md/vieux.md", "images/perdu.md", "images/photo.png"}) {
    write_file(root / name, "x");
  }
  fs::create_symlink(root / "a.md", root / "Alias.md");
  fs::create_directories(dir.path() / "ailleurs");
  write_file(dir.path() / "ailleurs" / "lointain.md", "x");
  fs::create_directory_symlink(dir.path() / "ailleurs", root / "lien");
  ::mkfifo((root / "tube.md").c_str(), 0600);

  const std::string r = root.string();
  EXPECT_EQ(walk(root), (std::vector<std::string>{r + "/Archive.md/vieux.md", r + "/a.md",
                                                  r + "/images/perdu.md", r + "/notes.old.md",
                                                  r + "/un/deux/trois/profond.md"}));
  // A root written with a slash at its end gets no second one.
  EXPECT_EQ(walk(r + "/").front(), r + "/Archive.md/vieux.md");

  for (const NoteEntry &entry : walk_notes(root)) {
    if (entry.path.string().ends_with("profond.md")) {
      EXPECT_EQ(entry.file_name, "profond.md");
    }
  }
}

TEST(WalkNotes, AFolderIsWalkedWholeBeforeItsNextSibling) {
  const TempDir dir;
  fs::create_directories(dir.path() / "b" / "c");
  fs::create_directories(dir.path() / "d");
  write_file(dir.path() / "b" / "1.md", "x");
  write_file(dir.path() / "b" / "c" / "2.md", "x");
  write_file(dir.path() / "d" / "3.md", "x");
  std::vector<std::string> order;
  for (const NoteEntry &entry : walk_notes(dir.path())) {
    order.push_back(entry.file_name);
  }
  ASSERT_EQ(order.size(), 3U);
  // Whatever the listing order, the notes below b come together, deepest
  // included: a walk level by level would put 3.md between them.
  EXPECT_NE(order[1], "3.md");
}

TEST(WalkNotes, RootIsFollowedWhenItIsALinkAndMayBeMissing) {
  const TempDir dir;
  fs::create_directories(dir.path() / "vrai");
  write_file(dir.path() / "vrai" / "n.md", "x");
  fs::create_directory_symlink(dir.path() / "vrai", dir.path() / "lien");
  EXPECT_EQ(walk(dir.path() / "lien"),
            std::vector<std::string>{(dir.path() / "lien" / "n.md").string()});
  EXPECT_TRUE(walk(dir.path() / "absent").empty());
}

TEST(WalkNotes, UnreadableFolderIsSkippedSilently) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root reads every folder";
  }
  const TempDir dir;
  fs::create_directories(dir.path() / "ferme");
  write_file(dir.path() / "ferme" / "cache.md", "x");
  write_file(dir.path() / "visible.md", "x");
  fs::permissions(dir.path() / "ferme", fs::perms::none);
  EXPECT_EQ(walk(dir.path()), std::vector<std::string>{(dir.path() / "visible.md").string()});
}

TEST(WalkNotes, StoppingEarlyIsFine) {
  const TempDir dir;
  fs::create_directories(dir.path() / "a" / "b");
  write_file(dir.path() / "a" / "b" / "n.md", "x");
  NoteWalk notes = walk_notes(dir.path());
  EXPECT_TRUE(notes.next().has_value()); // the walk is dropped with folders still open
}

// One folder is open at a time whatever the depth: a tree far deeper than
// the descriptors allowed is walked whole.
TEST(WalkNotes, ADeepTreeIsWalkedWholeWithFewDescriptors) {
  const TempDir dir;
  constexpr std::size_t DEPTH = 200;
  fs::path deepest = dir.path();
  for (std::size_t depth = 0; depth < DEPTH; ++depth) {
    deepest /= "d";
    fs::create_directory(deepest);
    write_file(deepest / "n.md", "x");
  }
  const orlume::testing::DescriptorLimit limit(16);
  std::size_t found = 0;
  NoteWalk walk = walk_notes(dir.path());
  for (const NoteEntry &entry : walk) {
    EXPECT_EQ(entry.file_name, "n.md");
    ++found;
  }
  EXPECT_FALSE(walk.error()) << walk.error()->message();
  EXPECT_EQ(found, DEPTH);
}

// Running out of descriptors loses notes: it ends the walk with an error
// instead of leaving the folder out as if it could not be read.
TEST(WalkNotes, RunningOutOfDescriptorsIsReported) {
  const TempDir dir;
  fs::create_directories(dir.path() / "sous");
  write_file(dir.path() / "sous" / "n.md", "x");
  bool any = false;
  std::optional<WalkError> error;
  {
    const orlume::testing::DescriptorsTaken taken(2); // enough to list the root, not its folder
    NoteWalk walk = walk_notes(dir.path());
    any = walk.next().has_value();
    error = walk.error();
  }
  EXPECT_FALSE(any);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "IO error for operation on " + (dir.path() / "sous").string() +
                                  ": Too many open files (os error 24)");
}

TEST(ReadNote, WholeFileAsWrittenOrTheError) {
  const TempDir dir;
  NoteReader reader(dir.path());
  const std::string content = "\xEF\xBB\xBF+++\r\ndate = 2024-01-01\r\n+++\n\n\n";
  write_file(dir.path() / "n.md", content);
  EXPECT_EQ(reader.read_note(dir.path() / "n.md").value(), content);

  write_file(dir.path() / "bad.md", "caf\xE9\n");
  EXPECT_EQ(reader.read_note(dir.path() / "bad.md").error().message(),
            "stream did not contain valid UTF-8");
  EXPECT_EQ(reader.read_note(dir.path() / "absent.md").error().message(),
            "No such file or directory (os error 2)");
  // A folder or a pipe in place of a note is no note, as in the walk; the
  // pipe is not waited on.
  fs::create_directory(dir.path() / "dossier.md");
  EXPECT_EQ(reader.read_note(dir.path() / "dossier.md").value(), std::nullopt);
  ASSERT_EQ(::mkfifo((dir.path() / "tube.md").c_str(), 0600), 0);
  EXPECT_EQ(reader.read_note(dir.path() / "tube.md").value(), std::nullopt);
}

// A note or a folder swapped for a link after the listing is not read: the
// walk would not have yielded what it leads to. The root may be a link.
TEST(ReadNote, FollowsNoLinkBelowTheRoot) {
  const TempDir dir;
  write_file(dir.path() / "privé.md", "+++\ndate = 2024-01-01\n+++\n#secret\n");
  fs::create_directories(dir.path() / "blog" / "sous");
  write_file(dir.path() / "blog" / "sous" / "vraie.md", "vraie");
  write_file(dir.path() / "blog" / "ici.md", "ici");
  fs::create_directory_symlink(dir.path() / "blog", dir.path() / "racine");
  NoteReader reader(dir.path() / "racine/");
  EXPECT_EQ(reader.read_note(dir.path() / "racine/ici.md").value(), "ici");
  EXPECT_EQ(reader.read_note(dir.path() / "racine/sous/vraie.md").value(), "vraie");

  fs::remove(dir.path() / "blog" / "ici.md");
  fs::create_symlink(dir.path() / "privé.md", dir.path() / "blog" / "ici.md");
  EXPECT_EQ(reader.read_note(dir.path() / "racine/ici.md").value(), std::nullopt);
  fs::rename(dir.path() / "blog" / "sous", dir.path() / "ailleurs");
  fs::create_directory_symlink(dir.path() / "ailleurs", dir.path() / "blog" / "sous");
  NoteReader fresh(dir.path() / "racine"); // nothing kept from an earlier read
  EXPECT_EQ(fresh.read_note(dir.path() / "racine/sous/vraie.md").value(), std::nullopt);
}

// Notes below paths longer than the system takes at once are read, and so
// built, as the walk finds them.
TEST(ReadNote, ReadsBelowPathsLongerThanPathMax) {
  const TempDir dir;
  const std::string name(200, 'd');
  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  std::string path = dir.path().string();
  for (int depth = 0; depth < 30; ++depth) { // 6,000 bytes of path
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
    const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = child;
    path += "/" + name;
  }
  const int note = ::openat(fd, "n.md", O_WRONLY | O_CREAT, 0600);
  ASSERT_EQ(::write(note, "profond", 7), 7);
  ::close(note);
  ::close(fd);
  ASSERT_GT(path.size(), std::size_t{PATH_MAX});
  std::vector<std::string> found;
  NoteWalk walk(dir.path());
  NoteReader reader(dir.path());
  for (const NoteEntry &entry : walk) {
    EXPECT_EQ(reader.read_note(entry.path).value(), "profond");
    found.push_back(entry.path.string());
  }
  EXPECT_EQ(found, std::vector<std::string>{path + "/n.md"});
  // TempDir removes the tree by names, which this one exceeds: by handles.
  fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  std::vector<int> chain{fd};
  for (int depth = 0; depth < 30; ++depth) {
    chain.push_back(::openat(chain.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
  }
  ::unlinkat(chain.back(), "n.md", 0);
  for (int depth = 30; depth > 0; --depth) {
    ::close(chain[depth]);
    ::unlinkat(chain[depth - 1], name.c_str(), AT_REMOVEDIR);
  }
  ::close(fd);
}

} // namespace
} // namespace obsidian
