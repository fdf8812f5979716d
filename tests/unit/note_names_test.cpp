// Every name a note is known by, side by side for each kind of file name, so
// that where the rules part is seen at a glance.
#include "types/note_names.hpp"

#include <string>

#include <gtest/gtest.h>

namespace orlume {
namespace {

struct Names {
  std::string note; // the path as the walk gives it
  std::string file_name;
  std::string title;
  std::string site_link;
  std::string page_file;
  std::string tag_page_link;
  std::string wiki_name;
};

TEST(NoteNames, EachNameOfEachKindOfFileName) {
  const Names table[] = {
      // note, file_name, title, site_link, page_file, tag_page_link, wiki_name
      {"/v/05 - Blog/Mon billet.md", "Mon billet.md", "Mon billet", "/Mon billet.html",
       "Mon billet.html", "Mon billet.html", "Mon billet"},
      // The folder counts for nothing: the site is flat.
      {"/v/05 - Blog/Voyages/Été à Ouessant.md", "Été à Ouessant.md", "Été à Ouessant",
       "/Été à Ouessant.html", "Été à Ouessant.html", "Été à Ouessant.html", "Été à Ouessant"},
      {"notes.old.md", "notes.old.md", "notes.old", "/notes.old.html", "notes.old.html",
       "notes.old.html", "notes.old"},
      // ".md" elsewhere than at the end: the title and the home page's link
      // change it, the page file, the tags page and wiki links do not.
      {"a.md.md", "a.md.md", "a", "/a.html.html", "a.md.html", "a.md.html", "a.md"},
      {"x.mdy.md", "x.mdy.md", "xy", "/x.htmly.html", "x.mdy.html", "x.mdy.html", "x.mdy"},
      {"Mon.md billet.md", "Mon.md billet.md", "Mon billet", "/Mon.html billet.html",
       "Mon.md billet.html", "Mon.md billet.html", "Mon.md billet"},
      // Without ".md" (never a note of the walk) the home page's link keeps
      // the name as it is.
      {"notes", "notes", "notes", "/notes", "notes.html", "notes.html", "notes"},
      // Not UTF-8: the title shows U+FFFD, the links encode the bytes, the
      // file and the wiki name keep them.
      {"caf\xE9.md", "caf\uFFFD.md", "caf\uFFFD", "/caf%E9.html", "caf\xE9.html", "caf%E9.html",
       "caf\xE9"},
      {"100%\xF0\x9F\x98 é.md", "100%\uFFFD é.md", "100%\uFFFD é", "/100%%F0%9F%98 é.html",
       "100%\xF0\x9F\x98 é.html", "100%%F0%9F%98 é.html", "100%\xF0\x9F\x98 é"},
      // Nothing else is encoded or escaped: "#", "%" and "<" stay.
      {"C# en 2024.md", "C# en 2024.md", "C# en 2024", "/C# en 2024.html", "C# en 2024.html",
       "C# en 2024.html", "C# en 2024"},
      {"50%25.md", "50%25.md", "50%25", "/50%25.html", "50%25.html", "50%25.html", "50%25"},
      {"Sel & <poivre>.md", "Sel & <poivre>.md", "Sel & <poivre>", "/Sel & <poivre>.html",
       "Sel & <poivre>.html", "Sel & <poivre>.html", "Sel & <poivre>"},
  };
  for (const Names &row : table) {
    SCOPED_TRACE(::testing::PrintToString(row.note));
    EXPECT_EQ(note_file_name(row.note), row.file_name);
    EXPECT_EQ(note_title(note_file_name(row.note)), row.title);
    EXPECT_EQ(site_link(row.note), row.site_link);
    EXPECT_EQ(page_file_name(row.note), row.page_file);
    EXPECT_EQ(tag_page_link(row.note), row.tag_page_link);
    EXPECT_EQ(wiki_name(row.note), row.wiki_name);
    // A wiki link that names the note finds its page.
    EXPECT_EQ(wiki_page_file(wiki_name(row.note)), row.page_file);
  }
}

} // namespace
} // namespace orlume
