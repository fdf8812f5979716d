// The link collection over real notes, and the link check's output with a
// stand-in probe.
#include "obsidian/links.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "process.hpp"

namespace obsidian {
namespace {

namespace fs = std::filesystem;
using orlume::testing::TempDir;
using orlume::testing::write_file;

// What a check printed, through a memory stream.
class Output {
public:
  // The stream keeps the addresses of data_ and size_ and reports the buffer and its length
  // through them. Both are declared before stream_, so they already hold null and zero when it
  // opens; declared after it, they would be reset once the call had returned.
  Output() : stream_(::open_memstream(&data_, &size_)) {}
  // The close comes before the free: it flushes once more and may still move the buffer, so data_
  // names the block to release only afterwards.
  ~Output() {
    (void)std::fclose(stream_);
    std::free(data_); // NOLINT(cppcoreguidelines-no-malloc): open_memstream's buffer
  }
  // A copy would close the stream and free the buffer a second time. Deleting it also leaves the
  // class without a move, which the stream could not follow since it points at this object's
  // members.
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;

  [[nodiscard]] std::FILE *stream() const { return stream_; }
  // Only a flush or a close brings data_ and size_ up to date, so the flush precedes the read. The
  // result is a copy, which lets a probe look at the output while the check is still writing.
  [[nodiscard]] std::string text() const {
    (void)std::fflush(stream_);
    return {data_, size_};
  }

private:
  char *data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE *stream_;
};

constexpr std::string_view SEPARATOR =
    "\n=============================================================\n\n";

// Front matter, reference links, autolinks, wiki links, images, HTML and bare addresses give
// nothing. Destinations are decoded as Markdown, so the escaped parentheses and the entity of
// c.test become (1)&, while the %20 of the relative link stays as written. An empty destination
// counts too.
TEST(CollectLinks, TakesInlineLinksOnlyWhereverTheParserFindsThem) {
  const TempDir dir;
  write_file(dir.path() / "Note.md",
             "+++\ndate = \"2024-01-01\"\nlien = \"[m](https://meta.test/)\"\n+++\n"
             "# Titre [h](https://titre.test/)\n\n"
             "Un [lien](https://a.test/ \"titre\") et [encore](<https://b.test/x y>) et "
             "[échappé](https://c.test/\\(1\\)&amp;).\n\n"
             "- [liste](https://liste.test/)\n\n> [cité](https://cite.test/)\n\n"
             "| a | b |\n|---|---|\n| [table](https://table.test/) | x |\n\n"
             "Note[^1].\n\n[^1]: [pied](https://pied.test/)\n\n"
             "[ref][r], [r][], [r], <https://auto.test/>, <moi@exemple.fr>, [[Wiki]], "
             "[[Wiki|texte]], ![image](https://image.test/i.png), "
             "<a href=\"https://html.test/\">a</a>, https://nu.test/\n\n"
             "[r]: https://ref.test/\n\n"
             "[vide]() [relatif](Autre%20note.md) [ancre](#titre) [mail](mailto:x@y.fr)\n");
  const auto links = collect_links(dir.path());
  ASSERT_TRUE(links);
  std::vector<std::string> urls;
  for (const NoteLink &link : *links) {
    EXPECT_EQ(link.note, "Note.md");
    urls.push_back(link.url);
  }
  // Byte order, not the order in the note: the empty string, then #, A, h and m.
  EXPECT_EQ(urls, (std::vector<std::string>{"", "#titre", "Autre%20note.md", "https://a.test/",
                                            "https://b.test/x y", "https://c.test/(1)&",
                                            "https://cite.test/", "https://liste.test/",
                                            "https://pied.test/", "https://table.test/",
                                            "https://titre.test/", "mailto:x@y.fr"}));
}

// Five links give three entries: the repeat inside A.md merges, and so does Voyages/A.md, because
// an entry holds the file name without its folder.
TEST(CollectLinks, OneEntryPerNoteNameAndDestination) {
  const TempDir dir;
  write_file(dir.path() / "A.md", "[1](https://x.test/) [2](https://x.test/)\n");
  write_file(dir.path() / "B.md", "[1](https://x.test/)\n");
  fs::create_directory(dir.path() / "Voyages");
  write_file(dir.path() / "Voyages" / "A.md", "[1](https://x.test/)\n");
  // E9 alone is not valid UTF-8; a bad byte in a name becomes U+FFFD instead of failing the
  // collection.
  write_file(dir.path() / std::string("Caf\xE9.md"), "[1](https://x.test/)\n");
  const auto links = collect_links(dir.path());
  ASSERT_TRUE(links);
  EXPECT_EQ(*links, (LinkSet{{"A.md", "https://x.test/"},
                             {"B.md", "https://x.test/"},
                             {"Caf\uFFFD.md", "https://x.test/"}}));
}

// A folder the walk cannot enter for want of descriptors would hide its links.
TEST(CollectLinks, AWalkThatFailsIsAnError) {
  const TempDir dir;
  fs::create_directory(dir.path() / "sous");
  write_file(dir.path() / "sous" / "n.md", "[1](https://x.test/)\n");
  // Declared outside the block so that the result outlives the shortage, and the assertions run
  // once descriptors are available again.
  std::optional<tl::expected<LinkSet, orlume::CommandError>> links;
  {
    const orlume::testing::DescriptorsTaken taken(2); // enough to list the root, not its folder
    links = collect_links(dir.path());
  }
  // The star unwraps the optional, so it is the expected inside that is tested.
  ASSERT_FALSE(*links);
  EXPECT_EQ(links->error().message(), "IO error for operation on " +
                                          (dir.path() / "sous").string() +
                                          ": Too many open files (os error 24)");
}

TEST(CheckLinks, PrintsTheSeparatorTheCounterAndTheBrokenLinks) {
  const TempDir dir;
  write_file(dir.path() / "Note.md", "[a](https://ok.test/) [b](https://absent.test/) [c](#ancre) "
                                     "[d](https://ok.test/)\n");
  const std::map<std::string, ProbeOutcome> answers = {
      {"https://ok.test/", 200},
      {"https://absent.test/", 404},
      {"#ancre", tl::unexpected(std::string("builder error"))},
  };
  std::vector<std::string> probed;
  Output out;
  // The map's at() throws for a destination that is not listed, so an unforeseen probe cannot pass
  // unnoticed.
  const auto probe = [&](std::string_view url) {
    // The counter is on screen while the probe runs.
    EXPECT_TRUE(out.text().ends_with("/3")) << out.text();
    probed.emplace_back(url);
    return answers.at(std::string(url));
  };
  ASSERT_TRUE(check_links(dir.path(), probe, out.stream()));
  // Four links make three probes, since the repeated ok.test is one entry. A broken link is
  // written right after its counter and ends the line; the 200 adds nothing, so the output stops
  // at 3/3.
  EXPECT_EQ(out.text(), std::string(SEPARATOR) + "\r1/3link Note.md #ancre : ERROR builder error\n"
                                                 "\r2/3link Note.md https://absent.test/ : 404\n"
                                                 "\r3/3");
  EXPECT_EQ(probed.size(), 3U);
}

TEST(CheckLinks, AnEmptyOrMissingFolderGivesTheSeparatorAlone) {
  const TempDir dir;
  const auto never = [](std::string_view) -> ProbeOutcome {
    ADD_FAILURE() << "nothing to probe";
    return 200;
  };
  for (const fs::path &root : {dir.path(), dir.path() / "absent"}) {
    Output out;
    ASSERT_TRUE(check_links(root, never, out.stream()));
    EXPECT_EQ(out.text(), SEPARATOR);
  }
}

TEST(CheckLinks, ANoteThatIsNotUtf8FailsBeforeAnyOutput) {
  const TempDir dir;
  write_file(dir.path() / "Bon.md", "[a](https://ok.test/)\n");
  // A bad byte in the contents is an error, unlike one in a file name. Even the separator is
  // absent, so this note must be read before printing starts, although Bon.md is readable.
  write_file(dir.path() / "Mauvais.md", "[a](https://ok.test/) \xFF\n");
  Output out;
  const auto result = check_links(
      dir.path(), [](std::string_view) -> ProbeOutcome { return 200; }, out.stream());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "stream did not contain valid UTF-8");
  EXPECT_EQ(out.text(), "");
}

} // namespace
} // namespace obsidian
