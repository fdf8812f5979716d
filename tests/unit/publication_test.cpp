// The publication record, built from notes written into a temporary folder.
#include "types/publication.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.hpp"

namespace orlume {
namespace {

namespace fs = std::filesystem;
using orlume::testing::TempDir;
using orlume::testing::write_file;

// A front matter that passes, for tests about something else.
constexpr std::string_view DATED = "+++\ndate = 2024-03-01\n+++\n";

// Writes a note into a folder of its own and reads it back through from_note. GoogleTest makes a
// new fixture for each test, so files do not pass from one test to another, only between the reads
// of one test.
class FromNote : public ::testing::Test {
protected:
  // Returns the record or the error of from_note. Calls without a name write note.md again, so the
  // loops below work on one file. The reader is made after the file is written, anew for each
  // call.
  tl::expected<Publication, CommandError> read(const std::string &content,
                                               const std::string &name = "note.md") {
    write_file(dir_.path() / name, content);
    obsidian::NoteReader reader(dir_.path());
    auto read = from_note(dir_.path() / name, reader, finder_);
    if (!read) {
      return tl::unexpected(read.error());
    }
    EXPECT_TRUE(*read) << "a regular file is a note";
    // from_note has two levels: the outer one holds the error, the inner optional tells whether
    // the path was a note at all. Both are taken off here, so the tests deal with the record
    // alone.
    return std::move(**read);
  }

  // Gives nothing both for a success and for an error of another kind, such as a failed read. A
  // comparison with EmptyDate or EmptyTag therefore fails in both cases instead of passing by
  // accident.
  static std::optional<PublicationError>
  publication_error(const tl::expected<Publication, CommandError> &result) {
    if (result) {
      return std::nullopt;
    }
    // The pointer leads into the result, so the value is copied out before returning.
    const auto *error = result.error().source_if<PublicationError>();
    return error != nullptr ? std::optional(*error) : std::nullopt;
  }

  TempDir dir_;
  // One finder serves all the reads of a test, so the loops also check that the tags of one note
  // do not turn up in the next.
  TagFinder finder_;
};

TEST(PublicationError, ValuesAndMessages) {
  // The numbers are fixed here: putting the enumerators in another order fails the test.
  EXPECT_EQ(static_cast<int>(PublicationError::EmptyDate), 0);
  EXPECT_EQ(static_cast<int>(PublicationError::EmptyTag), 1);
  EXPECT_EQ(CommandError(PublicationError::EmptyDate).message(), "Pas de date");
  EXPECT_EQ(format_report(PublicationError::EmptyTag), "Error: Pas de tag\n");
  EXPECT_TRUE(CommandError(PublicationError::EmptyTag).causes().empty());
}

TEST_F(FromNote, KeepsTheNoteAsRead) {
  const std::string note = "+++\r\ndate = 2024-03-01\r\n+++\r\nBonjour #salut\r\n";
  const auto publication = read(note, "Mon billet.md");
  ASSERT_TRUE(publication) << publication.error().message();
  EXPECT_EQ(publication->path, dir_.path() / "Mon billet.md");
  // The content keeps each "\r\n", although the metadata below has lost the "\r" and kept the
  // space after the "=".
  EXPECT_EQ(publication->content, note);
  EXPECT_EQ(publication->file_name, "Mon billet.md");
  EXPECT_EQ(publication->metadata, (PostMetadata{" 2024-03-01", std::nullopt}));
  EXPECT_EQ(publication->tags, std::vector<std::string>{"#salut"});
  EXPECT_TRUE(publication->footnotes.empty());
}

// Each "+++" line switches the section on or off, so a third one opens a second section whose date
// replaces the first. A value that ends up empty counts as no date: "date = a" followed by "date="
// gives EmptyDate. A lone "\r" ends no line, so "+++\rdate = a\r+++" is a single line and opens
// nothing.
TEST_F(FromNote, FrontMatterValues) {
  struct Case {
    const char *note = nullptr;
    std::optional<PostMetadata> expected; // none: EmptyDate
  };
  const Case cases[] = {
      {"+++\ndate = 2024-03-01\n+++\n#t", PostMetadata{" 2024-03-01", std::nullopt}},
      {"+++\ndate = d\nupdated = u\n+++\n#t", PostMetadata{" d", " u"}},
      {"+++\nupdated = u\ndate = d\n+++\n#t", PostMetadata{" d", " u"}},
      {"+++\nupdated=u\n+++\n#t", std::nullopt},
      {"+++\ndate=d\nupdated=u\n+++\n#t", PostMetadata{"d", "u"}},
      // A line holding both keys is an update line.
      {"+++\ndate = d\nupdated = u date = v\n+++\n#t", PostMetadata{" d", " u date = v"}},
      {"+++\ndate=2024-03-01\n+++\n#t", PostMetadata{"2024-03-01", std::nullopt}},
      // Any key ending in the letters of "date" counts.
      {"+++\nupdate = x\n+++\n#t", PostMetadata{" x", std::nullopt}},
      {"+++\npublished_date = x\n+++\n#t", PostMetadata{" x", std::nullopt}},
      // Raw value after the first "=": quotes, spaces and later "=" stay.
      {"+++\ndate = \"2024-03-01\" \n+++\n#t", PostMetadata{" \"2024-03-01\" ", std::nullopt}},
      {"+++\ndate = a=b\n+++\n#t", PostMetadata{" a=b", std::nullopt}},
      // The last line of each kind wins, even an empty one.
      {"+++\ndate = a\nupdated = u\ndate = b\nupdated = v\n+++\n#t", PostMetadata{" b", " v"}},
      {"+++\ndate = a\ndate=\n+++\n#t", std::nullopt},
      // Only lines between "+++" lines count, wherever the section is.
      {"date = 2024-03-01\n#t", std::nullopt},
      {"+++\n+++\ndate = 2024-03-01\n#t", std::nullopt},
      {"+++ \ndate = 2024-03-01\n+++\n#t", std::nullopt},
      {" +++\ndate = 2024-03-01\n+++\n#t", std::nullopt},
      {"+++\ndate = a\n+++\n#t\n\n+++\ndate = b\n+++\n", PostMetadata{" b", std::nullopt}},
      // An unclosed section runs to the end; a last line without "\n" counts.
      {"#t\n+++\ndate = a", PostMetadata{" a", std::nullopt}},
      // Only a "\r" right before "\n" is dropped.
      {"+++\r\ndate = a\r\n+++\r\n#t\r\n", PostMetadata{" a", std::nullopt}},
      {"+++\r\ndate = a\r\r\n+++\r\n#t", PostMetadata{" a\r", std::nullopt}},
      {"+++\rdate = a\r+++\n#t", std::nullopt},
  };
  for (const auto &[note, expected] : cases) {
    SCOPED_TRACE(note);
    const auto publication = read(note);
    if (expected) {
      // A failed ASSERT leaves the whole test, so the cases after it are not run; the trace above
      // tells which note it was.
      ASSERT_TRUE(publication) << publication.error().message();
      EXPECT_EQ(publication->metadata, *expected);
    } else {
      EXPECT_EQ(publication_error(publication), PublicationError::EmptyDate);
    }
  }
}

TEST_F(FromNote, TagsInOrderOutsideCode) {
  struct Case {
    std::string body;
    std::vector<std::string> expected; // empty: EmptyTag
  };
  // A "#" needs a tag character after it but no space before it: "a#b" gives "#b", "##x" gives
  // "#x" and "un # seul" gives nothing. Repeated tags are kept. Code, HTML blocks and link
  // addresses are passed over, while headings, emphasis, table cells and footnotes count.
  const Case cases[] = {
      {"Voir #code et #été-2024 ou a#b", {"#code", "#été-2024", "#b"}},
      {"##x", {"#x"}},
      {"un # seul", {}},
      {"#a puis #b puis #a", {"#a", "#b", "#a"}},
      {"`#code` et #t", {"#t"}},
      {"```\n#code\n```\n\n#t", {"#t"}},
      {"    #indente\n\n#t", {"#t"}},
      {"```\n#code\n```\n\n```\n#encore\n```\n", {}},
      {"[voir #lien](https://x.example/#ancre)", {"#lien"}},
      {"<div>\n#html\n</div>\n\n#t", {"#t"}},
      {"# Titre #h\n\n*#em* **#fort**", {"#h", "#em", "#fort"}},
      {"| a |\n| - |\n| #case |", {"#case"}},
      {"x[^1]\n\n[^1]: voir #note", {"#note"}},
      // A link or an embed that names a heading names no tag; its text does.
      {"[[Note#Titre]] ![[Note#Partie]] [[Note#Titre|#vu]] #t", {"#vu", "#t"}},
      {"%%#cache%% #t", {"#t"}},
  };
  for (const auto &[body, expected] : cases) {
    SCOPED_TRACE(body);
    // The dated front matter gets the note past the date check, so what fails here is about tags.
    // It ends with a newline, which lets a body open with a fence, an indented block or a table.
    const auto publication = read(std::string(DATED) + body);
    if (expected.empty()) {
      EXPECT_EQ(publication_error(publication), PublicationError::EmptyTag);
    } else {
      ASSERT_TRUE(publication) << publication.error().message();
      EXPECT_EQ(publication->tags, expected);
    }
  }
}

TEST_F(FromNote, TagsOfTheFrontMatterCount) {
  // The front matter is searched along with the text, so one tag there is enough for a note whose
  // text has none.
  const auto publication = read("+++\ndate = 2024-03-01\ntags = #fm\n+++\nTexte.\n");
  ASSERT_TRUE(publication) << publication.error().message();
  EXPECT_EQ(publication->tags, std::vector<std::string>{"#fm"});
}

TEST_F(FromNote, TheDateIsCheckedBeforeTheTags) {
  // This note lacks both a date and a tag, and only the date is reported; with a date added, the
  // missing tag comes out.
  EXPECT_EQ(publication_error(read("Rien.")), PublicationError::EmptyDate);
  EXPECT_EQ(publication_error(read(std::string(DATED) + "Rien.")), PublicationError::EmptyTag);
}

TEST_F(FromNote, FootnoteTextRunsWithTheirLabel) {
  const auto publication = read(std::string(DATED) + "Texte #t[^n] et[^autre].\n\n"
                                                     "[^n]: voir *ceci* ici\n"
                                                     "[^autre]: [lien](https://x.example/) seul\n\n"
                                                     "Hors note.\n");
  ASSERT_TRUE(publication) << publication.error().message();
  // Markup splits a footnote into runs, each with the label again: "voir *ceci* ici" gives three.
  // Spaces at the edges stay, a link gives its text without its address, and the paragraph after
  // the blank line belongs to no footnote.
  const std::vector<Footnote> expected = {
      {"n", "voir "}, {"n", "ceci"}, {"n", " ici"}, {"autre", "lien"}, {"autre", " seul"}};
  EXPECT_EQ(publication->footnotes, expected);
}

TEST_F(FromNote, ReadFailuresAreTheIoErrorAndAPipeIsNoNote) {
  obsidian::NoteReader reader(dir_.path());
  const auto missing = from_note(dir_.path() / "absent.md", reader, finder_);
  // No one writes to this pipe, so a plain blocking open for reading would hang the test here.
  ASSERT_EQ(::mkfifo((dir_.path() / "tube.md").c_str(), 0600), 0);
  const auto pipe = from_note(dir_.path() / "tube.md", reader, finder_);
  // A pipe is a success holding no note, unlike the missing file, which is an error.
  ASSERT_TRUE(pipe);
  EXPECT_EQ(*pipe, std::nullopt); // no note, as in the walk, and not waited on
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), IoError::from_errno(ENOENT).message());

  // In UTF-8 the byte E9 starts a sequence of three, and the note ends right after it. The date
  // and the tag are both there, so only the reading can fail.
  const auto invalid = read("+++\ndate = x\n+++\n#caf\xE9");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().message(), "stream did not contain valid UTF-8");
  // The read comes first: no date and no tag, yet the I/O error.
  EXPECT_EQ(read("\xFF").error().message(), "stream did not contain valid UTF-8");
}

TEST_F(FromNote, DraftAndPageAreExactTags) {
  struct Case {
    const char *tags = nullptr;
    bool draft = false;
    bool page = false;
  };
  // Case and length both matter: "#draft" and "#Drafts" are ordinary tags. The two marks are
  // independent, and a note may carry both.
  const Case cases[] = {
      {"#Draft", true, false}, {"#draft", false, false}, {"#Drafts", false, false},
      {"#Page", false, true},  {"#page", false, false},  {"#x #Page #Draft", true, true},
  };
  for (const auto &[tags, draft, page] : cases) {
    SCOPED_TRACE(tags);
    const auto publication = read(std::string(DATED) + tags);
    ASSERT_TRUE(publication) << publication.error().message();
    EXPECT_EQ(publication->is_draft(), draft);
    EXPECT_EQ(publication->is_page(), page);
  }
}

TEST_F(FromNote, NamesDerivedFromTheFileName) {
  struct Case {
    std::string file;
    std::string title;
    std::string site_link;
    std::string output_file;
  };
  // With "x.mdy.md" the title drops each ".md" and gives "xy", the link turns each into ".html"
  // and gives "x.htmly.html", and the output file changes the last extension only. In the last
  // case the three bytes of a cut sequence become one replacement character in the title but three
  // escapes in the link, where the "%" and the valid "é" stay as they are.
  const Case cases[] = {
      {"Mon billet.md", "Mon billet", "/Mon billet.html", "/tmp/orlume/Mon billet.html"},
      // ".md" elsewhere than at the end: the link and the output file differ.
      {"a.md.md", "a", "/a.html.html", "/tmp/orlume/a.md.html"},
      {"x.mdy.md", "xy", "/x.htmly.html", "/tmp/orlume/x.mdy.html"},
      // The title replaces invalid UTF-8; the output file keeps the bytes,
      // and the link encodes them, so that it opens that file.
      {"caf\xE9.md", "caf\uFFFD", "/caf%E9.html", "/tmp/orlume/caf\xE9.html"},
      {"100%\xF0\x9F\x98 é.md", "100%\uFFFD é", "/100%%F0%9F%98 é.html",
       "/tmp/orlume/100%\xF0\x9F\x98 é.html"},
  };
  for (const auto &[file, title, site_link, output_file] : cases) {
    SCOPED_TRACE(file);
    // The file is really created under this name, so the file system has to accept names that are
    // not valid UTF-8.
    const auto publication = read(std::string(DATED) + "#t", file);
    ASSERT_TRUE(publication) << publication.error().message();
    EXPECT_EQ(publication->title(), title);
    EXPECT_EQ(publication->site_link(), site_link);
    EXPECT_EQ(publication->output_file("/tmp/orlume/").string(), output_file);
    // The folder may come with or without its final slash; the file name under it is the same.
    EXPECT_EQ(publication->output_file("site").string(),
              fs::path("site") / fs::path(output_file).filename());
  }
}

} // namespace
} // namespace orlume
