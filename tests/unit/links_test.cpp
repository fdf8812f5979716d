// The link collection over real notes.
#include "obsidian/links.hpp"

#include <cerrno>
#include <optional>

#include <gtest/gtest.h>

#include "obsidian/vault.hpp"
#include "process.hpp"

namespace obsidian {
namespace {

namespace fs = std::filesystem;
using orlume::testing::TempDir;
using orlume::testing::write_file;

TEST(CollectLinks, TakesInlineLinksOnlyWhereverTheParserFindsThem) {
  const TempDir dir;
  // The note mixes inline links with forms that must not count: front matter, the three reference
  // styles, automatic links, wiki links, images, raw HTML and a bare address. The inline ones sit
  // in a heading, a paragraph, a list, a quote, a table and a footnote, since each is a different
  // place in the parsed note.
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
  // Entries come out sorted by bytes, not in the order of the note: the empty destination, then
  // "#", then upper case before lower case. Markdown escapes and entities are resolved, so
  // "\(1\)&amp;" becomes "(1)&", but "%20" stays encoded.
  EXPECT_EQ(urls, (std::vector<std::string>{"", "#titre", "Autre%20note.md", "https://a.test/",
                                            "https://b.test/x y", "https://c.test/(1)&",
                                            "https://cite.test/", "https://liste.test/",
                                            "https://pied.test/", "https://table.test/",
                                            "https://titre.test/", "mailto:x@y.fr"}));
}

TEST(CollectLinks, OneEntryPerNoteNameAndDestination) {
  // Five links in four files make three entries: the repeat inside A.md collapses, and
  // Voyages/A.md shares the file name of the first note, folders not being part of the entry.
  const TempDir dir;
  write_file(dir.path() / "A.md", "[1](https://x.test/) [2](https://x.test/)\n");
  write_file(dir.path() / "B.md", "[1](https://x.test/)\n");
  fs::create_directory(dir.path() / "Voyages");
  write_file(dir.path() / "Voyages" / "A.md", "[1](https://x.test/)\n");
  // The lone byte E9 is not valid UTF-8, so the entry shows U+FFFD in its place.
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
  // Declared outside the block so that the result outlives it and is examined after the block has
  // ended.
  std::optional<tl::expected<LinkSet, orlume::CommandError>> links;
  // UndefinedBehaviorSanitizer checks the type of a polymorphic object (the
  // error's shared holder) through a pipe the first time it meets the type:
  // met here once, while descriptors are left, it is known below.
  (void)orlume::CommandError(WalkError{std::nullopt, orlume::IoError::from_errno(EMFILE)});
  {
    const orlume::testing::DescriptorsTaken taken(2); // enough to list the root, not its folder
    links = collect_links(dir.path());
  }
  // The star reaches the expected value inside the optional; testing the optional itself would
  // only tell that it was filled.
  ASSERT_FALSE(*links);
  EXPECT_EQ(links->error().message(), "IO error for operation on " +
                                          (dir.path() / "sous").string() +
                                          ": Too many open files (os error 24)");
}

} // namespace
} // namespace obsidian
