/*
 * Checks how the built-in files are written to a site folder and how a vault's images are copied
 * beside them. The Assets fixture lays out an image folder and an opened output folder under one
 * temporary directory. Most tests put files or links in the image folder, call the copy helper,
 * then compare the site's names, bytes and modes and the captured text with what they expect.
 * Messages are matched word for word, so a change of wording in the library must be made here too.
 */
#include "types/asset.hpp"

#include <sys/stat.h>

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
  fs::create_directories(file.parent_path());
  testing::write_file(file, content);
}

// What copy_images printed on each stream, and how it ended.
struct CopyRun {
  std::string out;
  std::string err;
  std::string error; // empty on success
};

// The images are copied as those of a vault `vault`.
CopyRun copy(const fs::path &images, const fs::path &vault, const OutputFolder &output) {
  // The `err` stream goes to both SiteFiles and copy_images, so whatever either writes there lands
  // in one string. take_written closes both streams, so nothing may use them after the return.
  std::FILE *out = std::tmpfile();
  std::FILE *err = std::tmpfile();
  SiteFiles files(output.path(), err);
  const Outcome outcome = copy_images(images, vault, output, files, out, err);
  return {testing::take_written(out), testing::take_written(err),
          outcome ? "" : outcome.error().message()};
}

// The folder and the name are joined with no separator, so `output` must end in a slash, as site_
// does.
std::string copy_line(const fs::path &source, const fs::path &output, std::string_view name) {
  return "\x1b[92mCopie image " + source.string() + " - " + output.string() + std::string(name) +
         "\x1b[0m\n";
}

// dir_ is declared first because images_ and site_ are built from it; it is also destroyed last,
// after output_. output_ is optional because the folder is opened only in the constructor's body.
class Assets : public ::testing::Test {
protected:
  Assets() {
    fs::create_directories(images_);
    auto opened = OutputFolder::open(site_);
    EXPECT_TRUE(opened);
    output_.emplace(std::move(*opened));
  }

  TempDir dir_;
  fs::path images_ = dir_.path() / "images/";
  fs::path site_ = dir_.path() / "site/";
  std::optional<OutputFolder> output_;
};

TEST_F(Assets, WritesTheSixBuiltInFilesInOrder) {
  std::vector<std::string> names;
  for (const Asset &asset : assets()) {
    names.emplace_back(asset.file_name);
    EXPECT_FALSE(asset.contents.empty()) << asset.file_name;
  }
  // The order matters further down too, where the signature checks pick assets by index: 1 is the
  // PNG, 2 the JPEG, 3 to 5 the fonts.
  EXPECT_EQ(names, (std::vector<std::string>{"style.css", "favicon.png", "no_ai.jpg",
                                             "AtkinsonHyperlegibleNext-Regular.woff2",
                                             "AtkinsonHyperlegibleNext-Bold.woff2",
                                             "AtkinsonHyperlegibleMono-Regular.woff2"}));
  write_file(site_ / "style.css", std::string(100000, 'x')); // replaced, not kept longer
  SiteFiles files(site_, stderr);
  ASSERT_TRUE(write_assets(*output_, files));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(list_dir(site_), names);
  for (const Asset &asset : assets()) {
    EXPECT_EQ(read_file(site_ / asset.file_name), asset.contents) << asset.file_name;
  }
  // The kinds the pages expect, by their signatures.
  EXPECT_EQ(assets()[1].contents.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(assets()[2].contents.substr(0, 3), "\xff\xd8\xff");
  for (std::size_t font = 3; font < 6; ++font) {
    EXPECT_EQ(assets()[font].contents.substr(0, 4), "wOF2");
  }
}

TEST_F(Assets, CopiesEveryImageFlatKeepingBytesAndPermissions) {
  write_file(images_ / "voyages/port.jpg", "port");
  write_file(images_ / ".cachée", "caché");
  // With the common umask of 022 a new file would get 0644, so finding 0640 on the copy shows that
  // the mode came from the source.
  fs::permissions(images_ / "voyages/port.jpg", fs::perms(0640));
  const CopyRun run = copy(images_, dir_.path(), *output_);
  EXPECT_EQ(run.error, "");
  EXPECT_NE(run.out.find(copy_line(images_ / "voyages/port.jpg", site_, "port.jpg")),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(copy_line(images_ / ".cachée", site_, ".cachée")), std::string::npos);
  EXPECT_EQ(list_dir(site_), (std::vector<std::string>{".cachée", "port.jpg"}));
  EXPECT_EQ(read_file(site_ / "port.jpg"), "port");
  EXPECT_EQ(fs::status(site_ / "port.jpg").permissions(), fs::perms(0640));
}

// A copy is published: neither setuid nor writable by others, whatever its
// source; and left as it is when its bytes and mode have not changed.
TEST_F(Assets, CopiesLoseSpecialAndSharedWriteBitsAndAreRewrittenOnlyWhenChanged) {
  // Each pair is a source mode and the mode its copy must have, which is the source with 07022
  // cleared: 04777 becomes 0755 and 01666 becomes 0644, while 0600 has none of those bits and
  // stays.
  const std::pair<mode_t, mode_t> modes[] = {
      {04777, 0755}, {02775, 0755}, {01666, 0644}, {0666, 0644}, {0600, 0600}};
  for (const auto &[source, copied] : modes) {
    SCOPED_TRACE(source);
    write_file(images_ / "i.png", "png");
    ASSERT_EQ(::chmod((images_ / "i.png").c_str(), source), 0);
    ASSERT_EQ(copy(images_, dir_.path(), *output_).error, "");
    struct stat status {};
    ASSERT_EQ(::stat((site_ / "i.png").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, copied);
  }
  // The inode number tells a replaced file from an untouched one. The checks below rely on a
  // changed copy being put in place as a new file: writing into the old one would keep its inode
  // and fail them.
  const auto inode = [this] {
    struct stat status {};
    EXPECT_EQ(::stat((site_ / "i.png").c_str(), &status), 0);
    return status.st_ino;
  };
  const ino_t first = inode();
  ASSERT_EQ(copy(images_, dir_.path(), *output_).error, "");
  EXPECT_EQ(inode(), first); // the same bytes and mode: not copied again
  // Only the mode changes here, from the 0600 left by the last round of the loop to 0644; the
  // bytes are the same.
  ASSERT_EQ(::chmod((images_ / "i.png").c_str(), 0644), 0);
  ASSERT_EQ(copy(images_, dir_.path(), *output_).error, "");
  EXPECT_NE(inode(), first);
  const ino_t second = inode();
  // Both contents are three bytes long, so comparing sizes alone would miss this change.
  write_file(images_ / "i.png", "PNG");
  ASSERT_EQ(copy(images_, dir_.path(), *output_).error, "");
  EXPECT_NE(inode(), second);
  EXPECT_EQ(read_file(site_ / "i.png"), "PNG");
}

TEST_F(Assets, TheImageMetLastWinsAndAnImageMayReplaceTheStylesheet) {
  write_file(images_ / "a/même.png", "a");
  write_file(images_ / "b/même.png", "b");
  write_file(images_ / "style.css", "body{}");
  // The copy helper is not used here because write_assets and copy_images must share one
  // SiteFiles: that is how the image style.css is recognised as replacing a built-in file.
  std::FILE *warnings = std::tmpfile();
  SiteFiles files(site_, warnings);
  ASSERT_TRUE(write_assets(*output_, files));
  std::FILE *out = std::tmpfile();
  ASSERT_TRUE(copy_images(images_, dir_.path(), *output_, files, out, warnings));
  const CopyRun run{testing::take_written(out), testing::take_written(warnings), ""};
  // Folders are walked in no fixed order, so the printed lines tell which image came last. If the
  // line for a comes first, b was copied last and the site must hold "b"; otherwise it holds "a".
  const std::size_t a = run.out.find(copy_line(images_ / "a/même.png", site_, "même.png"));
  const std::size_t b = run.out.find(copy_line(images_ / "b/même.png", site_, "même.png"));
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_EQ(read_file(site_ / "même.png"), a < b ? "b" : "a");
  EXPECT_EQ(read_file(site_ / "style.css"), "body{}");
  // Both replacements are said, each with its two sources.
  const std::string first = (images_ / (a < b ? "a" : "b") / "même.png").string();
  const std::string last = (images_ / (a < b ? "b" : "a") / "même.png").string();
  const std::string style = "Warning: " + site_.string() + "style.css: the image " +
                            (images_ / "style.css").string() + " replaces the built-in file\n";
  const std::string same = "Warning: " + site_.string() + "même.png: the image " + last +
                           " replaces the image " + first + "\n";
  EXPECT_NE(run.err.find(style), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(same), std::string::npos) << run.err;
  // Both warnings were found above, so a total equal to their two lengths means that nothing else
  // was printed.
  EXPECT_EQ(run.err.size(), style.size() + same.size()) << run.err;
}

TEST_F(Assets, FollowsLinksToFilesOfTheVaultNotToFolders) {
  write_file(dir_.path() / "ailleurs/loin.png", "loin");
  write_file(dir_.path() / "ailleurs/dedans.png", "dedans");
  fs::create_symlink(dir_.path() / "ailleurs/loin.png", images_ / "lien.png");
  fs::create_symlink("../ailleurs/dedans.png", images_ / "relatif.png");
  // This link leads to a folder inside the vault, yet is not entered: otherwise loin.png and
  // dedans.png would also appear in the site under their own names. The broken link after it gives
  // neither an error nor a warning.
  fs::create_directory_symlink(dir_.path() / "ailleurs", images_ / "dossier");
  fs::create_symlink(dir_.path() / "absent.png", images_ / "cassé.png");
  const CopyRun run = copy(images_, dir_.path(), *output_);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(list_dir(site_), (std::vector<std::string>{"lien.png", "relatif.png"}));
  EXPECT_EQ(read_file(site_ / "lien.png"), "loin");
  EXPECT_EQ(read_file(site_ / "relatif.png"), "dedans");
  EXPECT_FALSE(fs::is_symlink(site_ / "lien.png"));
}

// A vault synced from elsewhere may carry a link to a private file: it is
// not published, and the author is told. Nothing outside is even opened for
// reading, so a device there costs nothing.
TEST_F(Assets, LinksThatLeaveTheVaultAreNotCopied) {
  const fs::path vault = dir_.path() / "coffre";
  const fs::path images = vault / "05 - Blog/images/";
  write_file(dir_.path() / ".ssh/id_ed25519", "secret");
  write_file(vault / "pièces/vrai.png", "vrai");
  write_file(images / "ici.png", "ici");
  fs::create_symlink(dir_.path() / ".ssh/id_ed25519", images / "logo.png");
  fs::create_symlink("../../pièces/vrai.png", images / "vrai.png");
  // Three steps up from coffre/05 - Blog/images reach the temporary directory, outside the vault;
  // the two steps of vrai.png stop at coffre, so that link stays inside.
  fs::create_symlink("../../../coffre-voisin/x.png", images / "voisin.png");
  write_file(dir_.path() / "coffre-voisin/x.png", "voisin"); // a prefix is not a parent
  fs::create_symlink("/dev/zero", images / "zero.png");
  const CopyRun run = copy(images, vault, *output_);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(list_dir(site_), (std::vector<std::string>{"ici.png", "vrai.png"}));
  for (const auto &[link, target] :
       {std::pair{"logo.png", dir_.path() / ".ssh/id_ed25519"},
        std::pair{"voisin.png", dir_.path() / "coffre-voisin/x.png"}}) {
    // The warning names the link as it was found but its target fully resolved, hence canonical,
    // which also resolves links in the path of the temporary directory itself.
    EXPECT_NE(run.err.find("Warning: image not copied: " + (images / link).string() +
                           " is a link to " + fs::canonical(target).string() +
                           ", outside the vault\n"),
              std::string::npos)
        << run.err;
  }
  EXPECT_EQ(run.out.find("logo.png"), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("zero.png"), std::string::npos) << "no file: passed over quietly";
}

TEST_F(Assets, EmptyFolderCopiesNothing) {
  const CopyRun run = copy(images_, dir_.path(), *output_);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(list_dir(site_).empty());
}

TEST_F(Assets, MissingFolderIsAWalkError) {
  const CopyRun run = copy(dir_.path() / "absent/", dir_.path(), *output_);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.error, "IO error for operation on " + (dir_.path() / "absent/").string() +
                           ": No such file or directory (os error 2)");
}

TEST_F(Assets, UnreadableImageEndsTheCopyAfterItsLine) {
  // A regular file whose first read fails for every user, root included: the
  // memory of the reading process at address 0, in a "vault" that holds it.
  fs::create_symlink("/proc/self/mem", images_ / "mémoire.png");
  // The vault is "/" so that the target under /proc counts as inside it; with dir_ as the vault,
  // the link would be refused as leaving it and the read never tried. The line is printed before
  // the read, so it appears despite the error.
  const CopyRun run = copy(images_, "/", *output_);
  EXPECT_EQ(run.out, copy_line(images_ / "mémoire.png", site_, "mémoire.png"));
  EXPECT_EQ(run.error, "Input/output error (os error 5)");
}

} // namespace
} // namespace orlume
