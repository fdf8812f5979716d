/*
 * Runs write_assets and copy_images on real folders and reads back what landed on disk. A fixture
 * gives each test a temporary images folder and an opened output folder. Calls of copy_images go
 * through a helper that hands them a temporary stream, then returns the printed text and the error
 * message apart, so a test can check the lines, the files and the failure separately.
 */
#include "types/asset.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.hpp"

namespace orlume {
namespace {

namespace fs = std::filesystem;
using testing::list_dir;
using testing::read_file;
using testing::TempDir;

// A file with its folders.
void write_file(const fs::path &file, const std::string &content) {
  // Parents are made first, so a test can name a nested path such as "a/même.png" in one call.
  fs::create_directories(file.parent_path());
  // The qualifier is needed: a plain write_file here would name this very function and recurse
  // without end.
  testing::write_file(file, content);
}

// What copy_images printed, and how it ended.
struct CopyRun {
  std::string out;
  std::string error; // empty on success
};

// Captures the output in an unnamed temporary file, since copy_images prints to a FILE and not to
// a string. The text is then read back from the start of that file.
CopyRun copy(const fs::path &images, const OutputFolder &output) {
  std::FILE *out = std::tmpfile();
  const Outcome outcome = copy_images(images, output, out);
  // The position after the last write is the length of the output, so it must be taken before the
  // rewind sets it to 0.
  std::string printed(static_cast<std::size_t>(std::ftell(out)), '\0');
  std::rewind(out);
  // Cut to the count that fread gives, so a short read leaves no null bytes at the end.
  printed.resize(std::fread(printed.data(), 1, printed.size(), out));
  (void)std::fclose(out);
  return {printed, outcome ? "" : outcome.error().message()};
}

// The line expected for one image, in green. No separator is put between folder and name, so the
// folder must end in a slash: "…/site/" and "port.jpg" give "…/site/port.jpg".
std::string copy_line(const fs::path &source, const fs::path &output, std::string_view name) {
  return "\x1b[92mCopie image " + source.string() + " - " + output.string() + std::string(name) +
         "\x1b[0m\n";
}

// Members are built in the order declared: dir_ comes first because both paths start from it, and
// it goes last, after the output folder is closed.
class Assets : public ::testing::Test {
protected:
  Assets() {
    fs::create_directories(images_);
    // The site folder is not created beforehand, so this expectation also covers open making it.
    auto opened = OutputFolder::open(site_);
    EXPECT_TRUE(opened);
    output_.emplace(std::move(*opened));
  }

  TempDir dir_;
  fs::path images_ = dir_.path() / "images/";
  fs::path site_ = dir_.path() / "site/";
  // Empty until the constructor body has opened the folder, which can fail.
  std::optional<OutputFolder> output_;
};

TEST_F(Assets, WritesTheSixBuiltInFilesInOrder) {
  std::vector<std::string> names;
  for (const Asset &asset : assets()) {
    names.emplace_back(asset.file_name);
    EXPECT_FALSE(asset.contents.empty()) << asset.file_name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"style.css", "favicon.png", "no_ai.jpg",
                                             "AtkinsonHyperlegibleNext-Regular.woff2",
                                             "AtkinsonHyperlegibleNext-Bold.woff2",
                                             "AtkinsonHyperlegibleMono-Regular.woff2"}));
  write_file(site_ / "style.css", std::string(100000, 'x')); // replaced, not kept longer
  ASSERT_TRUE(write_assets(*output_));
  // The order of assets() has been checked by now; list_dir is compared in sorted order, where
  // capitals come first and put the fonts before "favicon.png".
  std::sort(names.begin(), names.end());
  EXPECT_EQ(list_dir(site_), names);
  for (const Asset &asset : assets()) {
    EXPECT_EQ(read_file(site_ / asset.file_name), asset.contents) << asset.file_name;
  }
  // The kinds the pages expect, by their signatures.
  EXPECT_EQ(assets()[1].contents.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(assets()[2].contents.substr(0, 3), "\xff\xd8\xff");
  // Indexes 3 to 5 are the three fonts in the list above, which carry the WOFF2 signature.
  for (std::size_t font = 3; font < 6; ++font) {
    EXPECT_EQ(assets()[font].contents.substr(0, 4), "wOF2");
  }
}

TEST_F(Assets, CopiesEveryImageFlatKeepingBytesAndPermissions) {
  write_file(images_ / "voyages/port.jpg", "port");
  write_file(images_ / ".cachée", "caché");
  // A mode that a new file seldom gets by default, so the check below does not pass by chance.
  fs::permissions(images_ / "voyages/port.jpg", fs::perms(0640));
  const CopyRun run = copy(images_, *output_);
  EXPECT_EQ(run.error, "");
  // The line is searched for, not compared with the whole output, as the order of the walk is not
  // fixed.
  EXPECT_NE(run.out.find(copy_line(images_ / "voyages/port.jpg", site_, "port.jpg")),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(copy_line(images_ / ".cachée", site_, ".cachée")), std::string::npos);
  EXPECT_EQ(list_dir(site_), (std::vector<std::string>{".cachée", "port.jpg"}));
  EXPECT_EQ(read_file(site_ / "port.jpg"), "port");
  EXPECT_EQ(fs::status(site_ / "port.jpg").permissions(), fs::perms(0640));
}

// Both images land on the same flat name. The walk may meet either first, so the expected content
// is worked out from the order of the printed lines.
TEST_F(Assets, TheImageMetLastWinsAndAnImageMayReplaceTheStylesheet) {
  write_file(images_ / "a/même.png", "a");
  write_file(images_ / "b/même.png", "b");
  write_file(images_ / "style.css", "body{}");
  ASSERT_TRUE(write_assets(*output_));
  const CopyRun run = copy(images_, *output_);
  EXPECT_EQ(run.error, "");
  const std::size_t a = run.out.find(copy_line(images_ / "a/même.png", site_, "même.png"));
  const std::size_t b = run.out.find(copy_line(images_ / "b/même.png", site_, "même.png"));
  // Both lines must be there before positions are compared: npos is the largest value and would
  // pass for the later line.
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  // If the line of "a" is at 0 and that of "b" further on, "b" was copied last and its bytes
  // remain.
  EXPECT_EQ(read_file(site_ / "même.png"), a < b ? "b" : "a");
  EXPECT_EQ(read_file(site_ / "style.css"), "body{}");
}

TEST_F(Assets, FollowsLinksToFilesNotToFolders) {
  write_file(dir_.path() / "ailleurs/loin.png", "loin");
  write_file(dir_.path() / "ailleurs/dedans.png", "dedans");
  fs::create_symlink(dir_.path() / "ailleurs/loin.png", images_ / "lien.png");
  fs::create_directory_symlink(dir_.path() / "ailleurs", images_ / "dossier");
  // A link to nothing is passed over like the link to a folder, and neither makes the copy fail.
  fs::create_symlink(dir_.path() / "absent.png", images_ / "cassé.png");
  const CopyRun run = copy(images_, *output_);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(list_dir(site_), std::vector<std::string>{"lien.png"});
  EXPECT_EQ(read_file(site_ / "lien.png"), "loin");
  EXPECT_FALSE(fs::is_symlink(site_ / "lien.png"));
}

TEST_F(Assets, EmptyFolderCopiesNothing) {
  const CopyRun run = copy(images_, *output_);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(list_dir(site_).empty());
}

TEST_F(Assets, MissingFolderIsAWalkError) {
  const CopyRun run = copy(dir_.path() / "absent/", *output_);
  // The walk fails at its root, before an image is met, so nothing is printed.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.error, "IO error for operation on " + (dir_.path() / "absent/").string() +
                           ": No such file or directory (os error 2)");
}

TEST_F(Assets, UnreadableImageEndsTheCopyAfterItsLine) {
  // A regular file whose first read fails for every user, root included: the
  // memory of the reading process at address 0.
  fs::create_symlink("/proc/self/mem", images_ / "mémoire.png");
  const CopyRun run = copy(images_, *output_);
  // The line is printed before the image is read, so it is there although the copy then fails.
  EXPECT_EQ(run.out, copy_line(images_ / "mémoire.png", site_, "mémoire.png"));
  EXPECT_EQ(run.error, "Input/output error (os error 5)");
}

} // namespace
} // namespace orlume
