/*
 * Checks the page made for one note by comparing its full text with text built here. Each case
 * pairs a Publication, a rendered body and its headings with the parts expected on the page;
 * post_block lays those parts out and page() puts the shell around them. The table from post_cases
 * is run twice, once with the body given whole and once with it cut in pieces, so a case added
 * there is covered both ways.
 */
#include "template/post.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "page_text.hpp"

namespace orlume {
namespace {

using testing::chip;
using testing::line;
using testing::page;

// Builds the record by hand, without reading a file. The dates are raw front matter values, which
// is why most cases give them a leading space.
Publication publication(std::string file_name, std::vector<std::string> tags, std::string date,
                        std::optional<std::string> updated = std::nullopt) {
  Publication p;
  // The path is built before file_name is moved from; after the move the name could no longer be
  // relied on.
  p.path = "/notes/" + file_name;
  p.file_name = std::move(file_name);
  p.tags = std::move(tags);
  p.metadata.date = std::move(date);
  p.metadata.updated = std::move(updated);
  return p;
}

// The post block as it appears on the page: its first line follows the
// 32 spaces of the page's content line, the others keep their own indentation.
struct PostParts {
  std::string title, date, updated, tags, toc, content;
};

// An empty part still gets its line: without headings, 32 spaces stand alone between the list
// tags. Parts go in as they are, so the cases must give them already filled.
std::string post_block(const PostParts &p) {
  return line(0, "<div class=\"post\">") +
         line(8, "<h1 class=\"post-title\">" + p.title + "</h1>") +
         line(8, "<div class=\"post-line\"></div>") + line(8, "<div class=\"post-info\">") +
         line(16, "<div class=\"date\"><time datetime=\"" + p.date + "\">" + p.date + "</time>" +
                      p.updated + "</div>") +
         line(16, "<div class=\"tags\">") + line(24, p.tags) + line(16, "</div>") +
         line(16, "<br />") + line(8, "</div>") + line(8, "<hr>") + line(8, "<article>") +
         line(16, "<aside class=\"post-toc\">") + line(24, "<ul>") + line(32, p.toc) +
         line(24, "</ul>") + line(16, "</aside>") + line(16, p.content) + line(8, "</article>") +
         "</div>\n";
}

// Carries its own leading space and newline because post_block adds nothing around it: with an
// update the closing div starts a new line, without one it follows the time tag directly.
const std::string UPDATED_FEB =
    " (mise à jour : <time datetime=\"10/02/2024\">10/02/2024</time>)\n";

// The name is only a view, so it has to point at text that outlives the case, as the string
// literals do.
struct PostCase {
  std::string_view name;
  Publication publication;
  std::string body;
  std::vector<TocEntry> headings;
  PostParts expected;
};

// In the tables of contents, the first heading opens a list that stays open. An h3 after an h2
// opens one more, closed by the next h2; a jump from h2 to h4 also opens one, not two.
std::vector<PostCase> post_cases() {
  return {
      {"DatedAndUpdated",
       publication("Mon billet.md", {"#linux"}, " 2024-01-05", " 2024-02-10"),
       "<p>Corps</p>",
       {{"h2", "Intro"}, {"h3", "Détails"}, {"h2", "Fin"}},
       {"Mon billet", "05/01/2024", UPDATED_FEB, chip("#linux", 25),
        "<ul><li><a href='#Intro'>Intro</a></li><ul><li><a href='#Détails'>Détails</a></li></ul>"
        "<li><a href='#Fin'>Fin</a></li>",
        "<p>Corps</p>"}},
      // The update mention goes when its date cannot be read, not only when
      // there is none.
      {"NoUpdate",
       publication("a.md", {"#a"}, " 2024-01-05"),
       "",
       {},
       {"a", "05/01/2024", "", chip("#a", 102), "", ""}},
      {"UnreadableUpdate",
       publication("a.md", {"#a"}, " 2024-01-05", " hier"),
       "",
       {},
       {"a", "05/01/2024", "", chip("#a", 102), "", ""}},
      {"EmptyUpdate",
       publication("a.md", {"#a"}, " 2024-01-05", ""),
       "",
       {},
       {"a", "05/01/2024", "", chip("#a", 102), "", ""}},
      {"UnreadableDateStillWritten",
       publication("a.md", {"#a"}, "janvier 2024", " 2024-02-10"),
       "",
       {},
       {"a", "", UPDATED_FEB, chip("#a", 102), "", ""}},
      {"EveryMdRemovedFromTitle",
       publication("Mes.md.notes.md", {"#a"}, " 2024-01-05"),
       "",
       {},
       {"Mes.notes", "05/01/2024", "", chip("#a", 102), "", ""}},
      {"PageTagHiddenDraftShown",
       publication("a.md", {"#Page", "#blog", "#Draft"}, " 2024-01-05"),
       "",
       {},
       {"a", "05/01/2024", "", chip("#blog", 245) + chip("#Draft", 142), "", ""}},
      {"DuplicateTagsGiveDuplicateChips",
       publication("a.md", {"#blog", "#blog"}, " 2024-01-05"),
       "",
       {},
       {"a", "05/01/2024", "", chip("#blog", 245) + chip("#blog", 245), "", ""}},
      {"JumpOpensOneListAndLeavesItOpen",
       publication("a.md", {"#a"}, " 2024-01-05"),
       "<h2 id='A'>A</h2>",
       {{"h2", "A"}, {"h4", "B c"}},
       {"a", "05/01/2024", "", chip("#a", 102),
        "<ul><li><a href='#A'>A</a></li><ul><li><a href='#B-c'>B c</a></li>", "<h2 id='A'>A</h2>"}},
      // The body is filled first, so markers in it take the later values;
      // nothing in it is escaped.
      {"BodyMarkersTakeLaterValues",
       publication("T.md", {"#a"}, " 2024-01-05"),
       "<p>{{ title }} & {{ toc }}</p>",
       {{"h1", "Seul"}},
       {"T", "05/01/2024", "", chip("#a", 102), "<ul><li><a href='#Seul'>Seul</a></li>",
        "<p>T & <ul><li><a href='#Seul'>Seul</a></li></p>"}},
  };
}

// The page of a note in memory: the body as one piece, the page collected.
std::string post_page_text(const Publication &publication, std::string_view body,
                           const std::vector<TocEntry> &headings, std::string_view site_owner) {
  return collect(
      [&](const Take &take) { post_page(publication, whole(body), headings, site_owner, take); });
}

TEST(PostPage, IsThePostInsideThePageShell) {
  for (const PostCase &c : post_cases()) {
    // page() takes no owner, so the name passed here has to be the one its expected shell carries.
    EXPECT_EQ(post_page_text(c.publication, c.body, c.headings, "Testeur"),
              page(post_block(c.expected)))
        << c.name;
  }
}

// The body of a huge note comes a few bytes at a time: the same page, markers
// split between pieces included.
TEST(PostPage, AnyPiecesOfTheBodyGiveTheSamePage) {
  std::vector<PostCase> cases = post_cases();
  // The anchor turns spaces into dashes, so it no longer holds a marker. The link text keeps "{{
  // date }}" because the date is filled before the table of contents goes in.
  const std::string toc = "<ul><li><a href='#{{-date-}}'>{{ date }}</a></li>";
  // The title takes the table of contents, filled after it; "{{ content }}"
  // is not filled again.
  cases.push_back({"MarkersAcrossPieces",
                   publication("{{ toc }}.md", {"#a"}, " 2024-01-05"),
                   "{{ date }}{{ title }}{{ tags }}{{ updated }}{{ content }}{{ tit",
                   {{"h2", "{{ date }}"}},
                   {toc, "05/01/2024", "", chip("#a", 102), toc,
                    "05/01/2024" + toc + chip("#a", 102) + "{{ content }}{{ tit"}});
  for (const PostCase &c : cases) {
    const std::string expected = page(post_block(c.expected));
    // Size 1 cuts each marker at every byte; 1000 is longer than any body here, so the body comes
    // as one piece.
    for (const std::size_t size : {1, 2, 3, 7, 1000}) {
      std::string text;
      post_page(
          c.publication,
          [&](const Take &take) {
            // An empty body makes no call to take, and the page must still be complete. The last
            // piece may be shorter: the 12 bytes of "<p>Corps</p>" by 7 give 7 and 5.
            for (std::size_t at = 0; at < c.body.size(); at += size) {
              take(std::string_view(c.body).substr(at, size));
            }
          },
          c.headings, "Testeur", [&](std::string_view piece) { text.append(piece); });
      EXPECT_EQ(text, expected) << c.name << ", pieces of " << size;
    }
  }
}

TEST(PostPage, WithoutHeadingsKeepsTheEmptyListLines) {
  // Only a part of the page is searched, so the owner's name does not matter here.
  const std::string text = post_page_text(publication("a.md", {"#a"}, " 2024-01-05"), "", {}, "X");
  EXPECT_NE(text.find(line(24, "<ul>") + std::string(32, ' ') + "\n" + line(24, "</ul>")),
            std::string::npos);
}

} // namespace
} // namespace orlume
