// The commands of the test build (settings: home ".", output "site/"),
// each run in a fresh working directory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <sstream>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "process.hpp"

extern char **environ; // NOLINT(readability-redundant-declaration): POSIX gives no header for it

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

  // Runs the program as the unprivileged user, with the fake programs' PATH.
  ProcessResult run_unprivileged(const std::vector<std::string> &args) {
    const std::string id = std::to_string(UNPRIVILEGED_ID);
    std::vector<std::string> setpriv_args{"--reuid=" + id, "--regid=" + id, "--clear-groups",
                                          ORLUME_TEST_PROGRAM};
    setpriv_args.insert(setpriv_args.end(), args.begin(), args.end());
    ProcessOptions options = with_fake_path();
    options.working_dir = home();
    return run_process("/usr/bin/setpriv", setpriv_args, options);
  }
  // Hands the home folder and all it holds to the unprivileged user.
  void give_home_to_unprivileged_user() const {
    ASSERT_EQ(::chmod(home().c_str(), 0755), 0);
    for (const auto &entry : fs::recursive_directory_iterator(home())) {
      ASSERT_EQ(::lchown(entry.path().c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID), 0);
    }
    ASSERT_EQ(::chown(home().c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID), 0);
  }

  // The notes folder, created.
  // The blog folder, with the image folder every build copies from.
  [[nodiscard]] fs::path blog() const {
    fs::create_directories(home() / "Obsidian" / "05 - Blog" / "images");
    return home() / "Obsidian" / "05 - Blog";
  }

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
  fs::create_directory(home() / "site");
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

// Nothing built: nothing sent, rather than whatever someone may create at
// that name in a shared /tmp before rsync reads it.
TEST_F(Commands, PushRefusesAMissingOutputFolder) {
  install_fake_rsync(0);
  const ProcessResult result = run({"push"}, with_fake_path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error: refusing to use the output folder site/: it does not exist, so "
                        "nothing has been built there: run `orlume blog` first\n");
  EXPECT_FALSE(fs::exists(log_path())) << "rsync must not start";
  EXPECT_FALSE(fs::exists(home() / "site")) << "push creates nothing";
}

TEST_F(Commands, PushWithoutRsyncReportsTheMissingFile) {
  fs::create_directory(home() / "site");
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

// The HTML files of a folder, sorted: the pages, home page and tags page.
std::vector<std::string> html_files(const fs::path &dir) {
  std::vector<std::string> names = list_dir(dir);
  std::erase_if(names, [](const std::string &name) { return !name.ends_with(".html"); });
  return names;
}

// The files every build writes besides the pages, with where their bytes
// come from in the source tree.
std::vector<std::pair<std::string, fs::path>> built_in_assets() {
  const fs::path root = ORLUME_SOURCE_DIR;
  const fs::path fonts = root / "node_modules/@fontsource";
  return {
      {"style.css", root / "assets/style.css"},
      {"favicon.png", root / "assets/favicon.png"},
      {"no_ai.jpg", root / "assets/no_ai.jpg"},
      {"AtkinsonHyperlegibleNext-Regular.woff2",
       fonts /
           "atkinson-hyperlegible-next/files/atkinson-hyperlegible-next-latin-400-normal.woff2"},
      {"AtkinsonHyperlegibleNext-Bold.woff2",
       fonts /
           "atkinson-hyperlegible-next/files/atkinson-hyperlegible-next-latin-700-normal.woff2"},
      {"AtkinsonHyperlegibleMono-Regular.woff2",
       fonts /
           "atkinson-hyperlegible-mono/files/atkinson-hyperlegible-mono-latin-400-normal.woff2"},
  };
}

// The vault of tests/e2e/vault, built; its pages, home page, tags page and
// feed were checked by hand and stand in tests/e2e/expected.
TEST_F(Commands, BlogWritesEveryFileExactly) {
  fs::copy(fs::path(ORLUME_TEST_DATA) / "vault", home(), fs::copy_options::recursive);
  const fs::path images = home() / "Obsidian/05 - Blog/images";
  const ProcessResult result = run({"blog"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // The walks follow the folder listings, so the lines may come in any order,
  // except that every image is copied before the first note is built.
  std::vector<std::string> lines;
  std::istringstream out(result.out);
  for (std::string line; std::getline(out, line);) {
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 5U);
  EXPECT_TRUE(lines[0].starts_with("\x1b[92mCopie image ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("\x1b[92mCopie image ")) << lines[1];
  std::sort(lines.begin(), lines.end());
  const std::string copy = "\x1b[92mCopie image ./Obsidian/05 - Blog/images/";
  EXPECT_EQ(lines, (std::vector<std::string>{
                       copy + "Voyages/port.png - site/port.png\x1b[0m",
                       copy + "carte.png - site/carte.png\x1b[0m",
                       "Building: ./Obsidian/05 - Blog/Mon billet.md",
                       "Building: ./Obsidian/05 - Blog/Voyages/Brouillon.md",
                       "Building: ./Obsidian/05 - Blog/À propos.md",
                   }));

  const fs::path expected = fs::path(ORLUME_TEST_DATA) / "expected";
  const auto check_site = [&] {
    std::vector<std::string> files = list_dir(expected);
    for (const auto &[name, source] : built_in_assets()) {
      EXPECT_EQ(read_file(home() / "site" / name), read_file(source)) << name;
      files.push_back(name);
    }
    for (const char *image : {"carte.png", "port.png"}) {
      EXPECT_EQ(read_file(home() / "site" / image),
                read_file(fs::path(ORLUME_TEST_DATA) / "vault/Obsidian/05 - Blog/images" /
                          (std::string(image) == "port.png" ? "Voyages/port.png" : image)));
      files.emplace_back(image);
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(list_dir(home() / "site"), files);
    for (const std::string &page : list_dir(expected)) {
      SCOPED_TRACE(page);
      EXPECT_EQ(read_file(home() / "site" / page), read_file(expected / page));
    }
  };
  check_site();

  // Again: the same files; a note deleted since leaves its old page.
  fs::remove(home() / "Obsidian" / "05 - Blog" / "Voyages" / "Brouillon.md");
  EXPECT_EQ(run({"blog"}).status, 0);
  check_site();
}

// Heading links, callouts, comments, highlights, block ids and embeds, each
// page byte for byte.
TEST_F(Commands, BlogWritesTheObsidianFormsExactly) {
  fs::copy(fs::path(ORLUME_TEST_DATA) / "obsidian", home(), fs::copy_options::recursive);
  fs::create_directories(home() / "Obsidian/05 - Blog/images");
  const ProcessResult result = run({"blog"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const fs::path expected = fs::path(ORLUME_TEST_DATA) / "obsidian-expected";
  for (const std::string &page : list_dir(expected)) {
    SCOPED_TRACE(page);
    EXPECT_EQ(read_file(home() / "site" / page), read_file(expected / page));
  }
  // The comments reach no file of the site.
  for (const std::string &file : list_dir(home() / "site")) {
    const std::string text = read_file(home() / "site" / file);
    EXPECT_EQ(text.find("pour moi seul"), std::string::npos) << file;
    EXPECT_EQ(text.find("Brouillon caché"), std::string::npos) << file;
  }
}

// Whatever the umask, nobody else can change the site between blog and
// push: pages and built-in files 0644, images without setuid or shared write.
TEST_F(Commands, BlogPublishesFilesThatOnlyTheirOwnerMayChange) {
  write_file(blog() / "Note.md", "+++\ndate = 2024-01-01\n+++\n#tag\n");
  write_file(blog() / "images" / "outil.png", "png");
  ASSERT_EQ(::chmod((blog() / "images" / "outil.png").c_str(), 04777), 0);
  ProcessOptions options;
  options.working_dir = home();
  const ProcessResult result =
      run_process("/bin/sh", {"-c", "umask 000 && exec \"$0\" blog", ORLUME_TEST_PROGRAM}, options);
  ASSERT_EQ(result.status, 0) << result.err;
  for (const std::string &name : list_dir(home() / "site")) {
    struct stat status {};
    ASSERT_EQ(::stat((home() / "site" / name).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, name == "outil.png" ? 0755U : 0644U) << name;
  }
}

// The site is flat: what one source writes, another of the same build may
// replace. The last one wins, as before, and each loss is said.
TEST_F(Commands, NameClashesAreSaidWithBothSources) {
  const std::string note = "+++\ndate = 2024-01-01\n+++\n#tag\n";
  write_file(blog() / "Note.md", note + "\npremier\n");
  fs::create_directory(blog() / "Voyage");
  write_file(blog() / "Voyage" / "Note.md", note + "\nsecond\n");
  write_file(blog() / "index.md", note);
  write_file(blog() / "Page.md", note);
  write_file(blog() / "images" / "Page.html", "<p>image</p>");
  write_file(blog() / "images" / "style.css", "body{}");
  const ProcessResult result = run({"blog"});
  EXPECT_EQ(result.status, 0);
  const std::string root = "./Obsidian/05 - Blog/";
  // The two notes of one name come in the order of the listing.
  const bool voyage_last =
      result.out.find("Voyage/Note.md") > result.out.find("Building: " + root + "Note.md");
  const std::string first = root + (voyage_last ? "Note.md" : "Voyage/Note.md");
  const std::string last = root + (voyage_last ? "Voyage/Note.md" : "Note.md");
  std::vector<std::string> said;
  std::istringstream err(result.err);
  for (std::string line; std::getline(err, line);) {
    said.push_back(line);
  }
  std::sort(said.begin(), said.end());
  EXPECT_EQ(said,
            (std::vector<std::string>{
                "Warning: site/Note.html: the page of " + last + " replaces the page of " + first,
                "Warning: site/Page.html: the page of " + root + "Page.md replaces the image " +
                    root + "images/Page.html",
                "Warning: site/index.html: the home page replaces the page of " + root + "index.md",
                "Warning: site/style.css: the image " + root +
                    "images/style.css replaces the built-in file",
            }));
  EXPECT_NE(read_file(home() / "site" / "Note.html")
                .find(voyage_last ? "<p>second</p>" : "<p>premier</p>"),
            std::string::npos);
  EXPECT_EQ(read_file(home() / "site" / "style.css"), "body{}");
}

// A link among the images that leads out of the vault is not published.
TEST_F(Commands, AnImageLinkLeavingTheVaultIsLeftOutWithAWarning) {
  write_file(blog() / "Note.md", "+++\ndate = 2024-01-01\n+++\n#tag\n");
  write_file(home() / "clé", "secret");
  fs::create_symlink(fs::absolute(home() / "clé"), blog() / "images" / "logo.png");
  fs::create_directory(home() / "Obsidian" / "pièces");
  write_file(home() / "Obsidian" / "pièces" / "carte.png", "carte");
  fs::create_symlink("../../pièces/carte.png", blog() / "images" / "carte.png");
  const ProcessResult result = run({"blog"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "Warning: image not copied: ./Obsidian/05 - Blog/images/logo.png is a "
                        "link to " +
                            fs::canonical(home() / "clé").string() + ", outside the vault\n");
  EXPECT_FALSE(fs::exists(home() / "site" / "logo.png"));
  EXPECT_EQ(read_file(home() / "site" / "carte.png"), "carte");
}

// One build at a time: a second blog waits for the folder's lock, and so
// does a blog while rsync is still sending the site.
TEST_F(Commands, ABuildWaitsForTheOneBeforeAndForAPushUnderWay) {
  write_file(blog() / "Note.md", "+++\ndate = 2024-01-01\n+++\n#tag\n");
  ASSERT_EQ(run({"blog"}).status, 0);
  // A push whose rsync takes a second to send the site.
  // Its output goes elsewhere, so that the test's pipes close when orlume ends.
  write_file(bin() / "rsync", "#!/bin/sh\nexec sleep 1 > /dev/null 2>&1\n");
  fs::permissions(bin() / "rsync", fs::perms::owner_all);
  ProcessOptions options;
  options.path_variable = bin().string() + ":/usr/bin:/bin";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run({"push"}, options).status, 0);
  const ProcessResult waited = run({"blog"});
  EXPECT_EQ(waited.status, 0);
  EXPECT_EQ(waited.err, "Waiting for the other orlume working in site/ to finish...\n");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

// Files swapped for links while builds run: an image for a link to
// /dev/zero, a note for a link to a private note. Neither is ever followed:
// the site, on a small file system of its own, never fills up, and the
// private text is never published.
TEST_F(Commands, FilesSwappedForLinksDuringTheBuildAreNeverFollowed) {
  const fs::path site = home() / "site";
  fs::create_directory(site);
  if (::mount("tmpfs", site.c_str(), "tmpfs", 0, "size=2m,mode=0755") != 0) {
    GTEST_SKIP() << "a small file system for the site needs root: "
                 << std::error_code(errno, std::generic_category()).message();
  }
  struct Unmount {
    const fs::path &at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } const unmount{site};
  const std::string note = "+++\ndate = 2024-01-01\n+++\n#tag\n";
  write_file(home() / "privé.md", note + "\nTexte privé\n");
  const fs::path images = blog() / "images";
  std::atomic<bool> done = false;
  std::thread swapper([&] {
    fs::create_symlink("/dev/zero", images / ".lien");
    fs::create_symlink(fs::absolute(home() / "privé.md"), blog() / ".lien");
    for (int round = 0; !done; ++round) {
      write_file(images / ".vrai", "png");
      write_file(blog() / ".vraie", note + "\nTexte public\n");
      // Each rename swaps one name for a link or back, in one step.
      if (round % 2 == 1) {
        fs::copy_symlink(images / ".lien", images / ".lien2");
        fs::copy_symlink(blog() / ".lien", blog() / ".lien2");
        fs::rename(images / ".lien2", images / "image.png");
        fs::rename(blog() / ".lien2", blog() / "note.md");
      } else {
        fs::rename(images / ".vrai", images / "image.png");
        fs::rename(blog() / ".vraie", blog() / "note.md");
      }
    }
  });
  for (int build = 0; build < 40; ++build) {
    const ProcessResult result = run({"blog"});
    if (result.status != 0) {
      ADD_FAILURE() << "build " << build << ": " << result.err;
      break; // the swapper is stopped below
    }
    if (fs::exists(site / "note.html")) {
      EXPECT_EQ(read_file(site / "note.html").find("privé"), std::string::npos);
    }
    if (fs::exists(site / "image.png")) {
      EXPECT_EQ(read_file(site / "image.png"), "png");
    }
  }
  done = true;
  swapper.join();
}

// A file name that is not UTF-8 keeps its bytes in the page's name, and the
// links to it encode them, so that they open that page.
TEST_F(Commands, LinksToAPageWhoseNameIsNotUtf8OpenIt) {
  write_file(blog() / "caf\xE9.md", "+++\ndate = 2024-01-01\n+++\n#tag\n");
  ASSERT_EQ(run({"blog"}).status, 0);
  EXPECT_TRUE(fs::exists(home() / "site" / "caf\xE9.html"));
  for (const char *index : {"index.html", "tags.html", "rss.xml"}) {
    const std::string text = read_file(home() / "site" / index);
    EXPECT_NE(text.find("caf%E9.html"), std::string::npos) << index;
    EXPECT_EQ(text.find("caf\uFFFD.html"), std::string::npos) << index;
  }
}

// A note too large to hold twice is written as it is converted: the same
// page, its table of contents first, and left alone when built again.
TEST_F(Commands, AHugeNoteGetsItsWholePage) {
  std::string note = "+++\ndate = 2024-01-05\n+++\n#blog\n\n# Début\n\n";
  constexpr std::size_t PARAGRAPHS = 300000; // about 10 MB
  for (std::size_t n = 0; n < PARAGRAPHS; ++n) {
    note += "Ligne {{ title }} avec *du texte*.\n\n";
  }
  note += "# Fin\n\nDernière phrase.\n";
  write_file(blog() / "Énorme.md", note);
  ASSERT_EQ(run({"blog"}).status, 0);

  const fs::path page = home() / "site" / "Énorme.html";
  const std::string text = read_file(page);
  const std::size_t first = text.find("href='#Début'");
  const std::size_t last = text.find("href='#Fin'");
  const std::size_t body = text.find("<p>Ligne Énorme avec <em>du texte</em>.</p>");
  EXPECT_LT(first, last);
  EXPECT_LT(last, body);
  EXPECT_NE(body, std::string::npos);
  EXPECT_EQ(text.find("{{"), std::string::npos);
  std::size_t lines = 0;
  for (std::size_t at = text.find("<p>Ligne"); at != std::string::npos;
       at = text.find("<p>Ligne", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, PARAGRAPHS);
  EXPECT_LT(text.find("<p>Dernière phrase.</p>"), text.find("</html>"));
  EXPECT_TRUE(text.ends_with("</html>\n"));

  struct stat before {};
  ASSERT_EQ(::stat(page.c_str(), &before), 0);
  ASSERT_EQ(run({"blog"}).status, 0);
  struct stat after {};
  ASSERT_EQ(::stat(page.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(read_file(page), text);
}

TEST_F(Commands, BlogWithoutAnImageFolderStopsAfterTheAssets) {
  fs::create_directories(home() / "Obsidian" / "05 - Blog");
  write_file(home() / "Obsidian/05 - Blog/n.md", "+++\ndate = 2024-01-01\n+++\n#a\n");
  const ProcessResult result = run({"blog"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error: IO error for operation on ./Obsidian/05 - Blog/images/: No such "
                        "file or directory (os error 2)\n\nCaused by:\n    No such file or "
                        "directory (os error 2)\n");
  std::vector<std::string> assets;
  for (const auto &[name, source] : built_in_assets()) {
    assets.push_back(name);
  }
  std::sort(assets.begin(), assets.end());
  EXPECT_EQ(list_dir(home() / "site"), assets);
}

TEST_F(Commands, BlogStopsAtTheFirstNoteThatCannotBePublished) {
  const fs::path blog = home() / "Obsidian" / "05 - Blog";
  fs::create_directories(blog / "images");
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
    // The assets come first; no index page is written.
    EXPECT_TRUE(fs::exists(home() / "site" / "style.css"));
    for (const char *index : {"index.html", "tags.html", "rss.xml"}) {
      EXPECT_FALSE(fs::exists(home() / "site" / index)) << index;
    }
  }
}

// A group member or a user named in the folder's access list could plant a
// link under a page name: the folder is refused, by push too, and orlume
// never makes such a folder itself. Run as an unprivileged user, as people do.
TEST_F(Commands, GroupOrAccessListWritableFoldersAreRefused) {
  if (!can_switch_user()) {
    GTEST_SKIP() << "needs root to run orlume as the unprivileged user " << UNPRIVILEGED_ID;
  }
  install_fake_rsync(0);
  (void)blog();
  give_home_to_unprivileged_user();
  const auto run_as_user = [this](const std::string &command) {
    return run_unprivileged({command});
  };

  const mode_t saved = ::umask(002); // a umask that would let the group write
  const ProcessResult created = run_as_user("blog");
  ::umask(saved);
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(fs::status(home() / "site").permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                fs::perms::others_read | fs::perms::others_exec);

  ASSERT_EQ(::chmod((home() / "site").c_str(), 0775), 0);
  for (const std::string command : {"blog", "push"}) {
    const ProcessResult result = run_as_user(command);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Error: refusing to use the output folder site/: its group can write to it\n");
  }
  ASSERT_EQ(::chmod((home() / "site").c_str(), 0755), 0);
  if (!grant_write_by_access_list(home() / "site", UNPRIVILEGED_ID + 1)) {
    std::cout << "access list case skipped: the file system has none\n";
    return;
  }
  for (const std::string command : {"blog", "push"}) {
    const ProcessResult result = run_as_user(command);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error: refusing to use the output folder site/: its access list lets "
                          "others write to it\n");
  }
  EXPECT_FALSE(fs::exists(log_path())) << "rsync must not start";
}

// Killed while it writes a page, a build leaves the pages it wrote whole and
// the old one in place; the next build clears the half-written temporary.
TEST_F(Commands, AKilledBuildLeavesOnlyWholePages) {
  // Big notes, so that a page takes long enough to write to be caught at it.
  std::string body;
  for (int line = 0; line < 100000; ++line) {
    body += std::string(79, 'x') + "\n";
  }
  constexpr int NOTES = 6;
  for (int i = 0; i < NOTES; ++i) {
    write_file(blog() / ("note " + std::to_string(i) + ".md"),
               "+++\ndate = 2024-01-01\n+++\n#tag\n\n" + body);
  }
  const fs::path site = home() / "site";
  const auto is_temporary = [](const std::string &name) { return name.starts_with("."); };
  // The pages and the temporaries; the assets come before them.
  const auto names = [&site, &is_temporary] {
    std::error_code ignored;
    std::vector<std::string> found;
    for (auto it = fs::directory_iterator(site, ignored); it != fs::directory_iterator();
         it.increment(ignored)) {
      std::string name = it->path().filename().string();
      if (name.ends_with(".html") || is_temporary(name)) {
        found.push_back(std::move(name));
      }
    }
    return found;
  };

  const std::string program = ORLUME_TEST_PROGRAM;
  std::string command = "blog";
  std::array<char *, 3> argv{const_cast<char *>(program.c_str()), command.data(), nullptr};
  posix_spawn_file_actions_t actions;
  ASSERT_EQ(::posix_spawn_file_actions_init(&actions), 0);
  ASSERT_EQ(::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0),
            0);
  ASSERT_EQ(::posix_spawn_file_actions_addchdir_np(&actions, home().c_str()), 0);
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  ::posix_spawn_file_actions_destroy(&actions);
  // Killed when two pages are written and the third is being written.
  bool ended = false; // by itself: then it is reaped already, and not killed
  while (!(ended = ::waitpid(child, nullptr, WNOHANG) == child)) {
    const std::vector<std::string> now = names();
    if (now.size() > 2 && std::any_of(now.begin(), now.end(), is_temporary)) {
      break;
    }
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    (void)::waitpid(child, nullptr, 0);
  }

  const auto expect_whole_pages = [&] {
    for (const std::string &name : names()) {
      if (!is_temporary(name)) {
        EXPECT_TRUE(read_file(site / name).ends_with("</html>\n")) << name << " is cut off";
      }
    }
  };
  expect_whole_pages();
  const std::vector<std::string> left = names();
  if (std::none_of(left.begin(), left.end(), is_temporary)) {
    std::cout << "the build was not caught writing a page; only the whole pages are checked\n";
  }
  // The next build: whole pages again, and nothing else.
  for (int i = 0; i < NOTES; ++i) {
    write_file(blog() / ("note " + std::to_string(i) + ".md"),
               "+++\ndate = 2024-01-01\n+++\n#tag\n");
  }
  ASSERT_EQ(run({"blog"}).status, 0);
  expect_whole_pages();
  const std::vector<std::string> after = names();
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), is_temporary));
  EXPECT_EQ(after.size(), NOTES + 2); // and the home and tags pages
}

// A folder the user may not read is left out without a word, as before; the
// rest of the vault is built.
TEST_F(Commands, AFolderThatMayNotBeReadIsSkippedSilently) {
  if (!can_switch_user()) {
    GTEST_SKIP() << "needs root to run orlume as the unprivileged user " << UNPRIVILEGED_ID;
  }
  const std::string note = "+++\ndate = 2024-01-01\n+++\n#tag\n";
  fs::create_directory(blog() / "ferme");
  write_file(blog() / "ferme" / "cache.md", note);
  write_file(blog() / "visible.md", note);
  give_home_to_unprivileged_user();
  fs::permissions(blog() / "ferme", fs::perms::none);
  const ProcessResult result = run_unprivileged({"blog"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Building: ./Obsidian/05 - Blog/visible.md\n");
  EXPECT_EQ(html_files(home() / "site"),
            (std::vector<std::string>{"index.html", "tags.html", "visible.html"}));
}

// With few descriptors, a vault deeper than them is still built whole.
TEST_F(Commands, ADeepVaultIsBuiltWholeUnderALowDescriptorLimit) {
  constexpr int DEPTH = 100;
  fs::path folder = blog();
  for (int depth = 0; depth < DEPTH; ++depth) {
    folder /= "d";
    fs::create_directory(folder);
    write_file(folder / ("n" + std::to_string(depth) + ".md"),
               "+++\ndate = 2024-01-01\n+++\n#tag\n");
  }
  ProcessOptions options;
  options.working_dir = home();
  const ProcessResult result = run_process(
      "/bin/sh", {"-c", "ulimit -n 64 && exec \"$0\" blog", ORLUME_TEST_PROGRAM}, options);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(html_files(home() / "site").size(), DEPTH + 2); // and index, tags
}

// Out of memory, the build ends with a report like any other failure.
TEST_F(Commands, OutOfMemoryIsReported) {
#ifdef ORLUME_SANITIZED
  GTEST_SKIP() << "the sanitizers need more address space than any limit that shows this";
#endif
  std::string body;
  for (int line = 0; line < 500000; ++line) {
    body += "un mot *en relief* et [un lien](https://example.invalid/) de plus\n";
  }
  write_file(blog() / "gros.md", "+++\ndate = 2024-01-01\n+++\n#tag\n\n" + body);
  ProcessOptions options;
  options.working_dir = home();
  const ProcessResult result = run_process(
      "/bin/sh", {"-c", "ulimit -v 120000 && exec \"$0\" blog", ORLUME_TEST_PROGRAM}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Error: out of memory\n");
  EXPECT_EQ(result.out, "Building: ./Obsidian/05 - Blog/gros.md\n");
}

} // namespace
} // namespace orlume::testing
