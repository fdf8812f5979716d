/*
 * Checks the home page, the tags page and the feed made from a list of notes, as whole files.
 * written() runs the three writers on one new folder and reads the files back, and each test
 * compares the one it is about. page() and feed_text() supply the fixed surroundings, so the cases
 * spell out the entries only. The last tests cover an older file being replaced, a folder that has
 * vanished, and XML escaping.
 */
#include "template/site_pages.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "page_text.hpp"
#include "process.hpp"

namespace orlume {
namespace {

using testing::chip;
using testing::line;
using testing::page;

// The path lies in nested folders that show up in none of the expected links: those come from the
// file name alone.
Publication publication(std::string file_name, std::vector<std::string> tags,
                        std::string date = " 2024-01-05") {
  Publication p;
  p.path = "/v/05 - Blog/dossier/" + file_name;
  p.file_name = std::move(file_name);
  p.tags = std::move(tags);
  p.metadata.date = std::move(date);
  return p;
}

// The three index pages of `listed`, as written into a folder of their own.
struct IndexPages {
  std::string home, tags, feed;
};

IndexPages written(const std::vector<Publication> &listed) {
  const testing::TempDir dir;
  // The "site" folder does not exist yet; opening it creates it.
  const auto output = OutputFolder::open(dir.path() / "site");
  EXPECT_TRUE(output);
  EXPECT_TRUE(write_home_page(listed, *output, "Testeur"));
  EXPECT_TRUE(write_tags_page(listed, *output, "Testeur"));
  EXPECT_TRUE(write_feed(listed, "https://b.example/", *output));
  const std::filesystem::path site = dir.path() / "site";
  // The exact list also shows that the writers leave no other file behind.
  EXPECT_EQ(testing::list_dir(site),
            (std::vector<std::string>{"index.html", "rss.xml", "tags.html"}));
  return {testing::read_file(site / "index.html"), testing::read_file(site / "tags.html"),
          testing::read_file(site / "rss.xml")};
}

// The feed's channel around `items`.
std::string feed_text(std::string_view items) {
  // The newline after the items is written even when there are none, so a blank line always stands
  // before the end of the channel.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<rss xmlns:atom=\"http://www.w3.org/2005/Atom\" version=\"2.0\">\n"
         "<channel>\n<title>Brisaune</title>\n"
         "<atom:link href=\"https://b.example/rss.xml\" rel=\"self\" "
         "type=\"application/rss+xml\"/>\n"
         "<link>https://b.example/</link>\n<description>Mon feed</description>\n" +
         std::string(items) + "\n</channel>\n</rss>\n";
}

TEST(SitePages, EmptyListGivesEmptyIndexPagesAndFeed) {
  const IndexPages pages = written({});
  EXPECT_EQ(pages.home, page("<div id=homepage><ul></ul></div>"));
  EXPECT_EQ(pages.tags, page("<div id=tagpage></div>"));
  EXPECT_EQ(pages.feed, feed_text(""));
}

TEST(SitePages, HomePageEntriesInListOrder) {
  const std::vector<Publication> listed = {
      // The link keeps its space; "#Page" has no chip.
      publication("Mon voyage.md", {"#voyage", "#Page"}),
      publication("a.md.md", {"#x", "#x"}, "janvier"),
      // The entries are filled before the page around them: a marker in a
      // title takes the entry's later keys only.
      publication("{{ content }} {{ date }}.md", {"#x"}),
  };
  // The date "janvier" cannot be read: both its places are left empty, but the entry stays. A tag
  // given twice gives two chips. In the third entry the date is filled after the title, so it
  // appears in the link and in the text, while "{{ content }}" stays because the page does not
  // scan what it has just put in.
  const std::string expected_items =
      "<li>\n"
      "        <time datetime=\"05/01/2024\" class=\"catalogue-time\">05/01/2024</time>\n"
      "        :\n"
      "        <a href=\"/Mon voyage.html\" class=\"\">Mon voyage</a>\n"
      "        <div class=\"tags\">\n" +
      line(16, chip("#voyage", 138)) + "        </div>\n</li>\n" +
      "<li>\n"
      "        <time datetime=\"\" class=\"catalogue-time\"></time>\n"
      "        :\n"
      "        <a href=\"/a.html.html\" class=\"\">a</a>\n"
      "        <div class=\"tags\">\n" +
      line(16, chip("#x", 125) + chip("#x", 125)) + "        </div>\n</li>\n" +
      "<li>\n"
      "        <time datetime=\"05/01/2024\" class=\"catalogue-time\">05/01/2024</time>\n"
      "        :\n"
      "        <a href=\"/{{ content }} 05/01/2024.html\" class=\"\">{{ content }} "
      "05/01/2024</a>\n"
      "        <div class=\"tags\">\n" +
      line(16, chip("#x", 125)) + "        </div>\n</li>\n";
  EXPECT_EQ(written(listed).home, page("<div id=homepage><ul>" + expected_items + "</ul></div>"));
}

// One section per tag in byte order (upper case first, accented letters
// last), its notes in list order, duplicates kept; each links the page file
// next to the tags page.
TEST(SitePages, TagsPageSectionsInByteOrder) {
  const std::vector<Publication> listed = {
      publication("Été.md", {"#voyage", "#Linux"}),
      publication("Pain.md", {"#cuisine", "#voyage", "#linux", "#cuisine"}),
      publication("a.md.md", {"#Linux"}),
      publication("{{ content }}.md", {"#été"}),
  };
  // "#Linux" and "#linux" are two tags with two hues. "Pain.md" carries "#cuisine" twice and is
  // therefore listed twice under it. The links have no leading slash and name the output file:
  // "a.md.md" gives "a.md.html" here but "/a.html.html" on the home page.
  const std::string sections =
      chip("#Linux", 113) +
      "<ul><li><a href=\"Été.html\">Été</a></li><li><a href=\"a.md.html\">a</a></li></ul>" +
      chip("#cuisine", 17) +
      "<ul><li><a href=\"Pain.html\">Pain</a></li><li><a href=\"Pain.html\">Pain</a></li></ul>" +
      chip("#linux", 25) + "<ul><li><a href=\"Pain.html\">Pain</a></li></ul>" +
      chip("#voyage", 138) +
      "<ul><li><a href=\"Été.html\">Été</a></li><li><a href=\"Pain.html\">Pain</a></li></ul>" +
      chip("#été", 347) + "<ul><li><a href=\"{{ content }}.html\">{{ content }}</a></li></ul>";
  EXPECT_EQ(written(listed).tags, page("<div id=tagpage>" + sections + "</div>"));
}

TEST(Feed, ItemsInListOrderWithEscapedTitlesAndLinks) {
  const std::vector<Publication> listed = {
      publication("Mon voyage.md", {"#v"}),
      publication("Sel & <poivre>.md", {"#v"}, "janvier 2024"),
      publication("Voir {{ link }}.md", {"#v"}, "2024-03-02"),
  };
  // For the third note the title "Voir {{ link }}" first takes the item's link, "/Voir {{ link
  // }}.html". The marker inside that value is not filled again by the item, but the channel then
  // puts the site address there. A date that cannot be read leaves pubDate empty and keeps the
  // item.
  const std::string expected_items =
      "<item>\n<guid>/Mon voyage.html</guid>\n<title>Mon voyage</title>\n"
      "<link>/Mon voyage.html</link>\n<pubDate>Fri, 5 Jan 2024 00:00:00 +0000</pubDate>\n"
      "</item>\n"
      "<item>\n<guid>/Sel &amp; &lt;poivre&gt;.html</guid>\n"
      "<title>Sel &amp; &lt;poivre&gt;</title>\n"
      "<link>/Sel &amp; &lt;poivre&gt;.html</link>\n<pubDate></pubDate>\n</item>\n"
      // The item fills its title before its link, and the channel its link
      // after the items: a marker in a title receives both.
      "<item>\n<guid>/Voir https://b.example/.html</guid>\n"
      "<title>Voir /Voir https://b.example/.html</title>\n"
      "<link>/Voir https://b.example/.html</link>\n"
      "<pubDate>Sat, 2 Mar 2024 00:00:00 +0000</pubDate>\n</item>\n";
  EXPECT_EQ(written(listed).feed, feed_text(expected_items));
}

TEST(Feed, NoLimitOnTheNumberOfItems) {
  const std::vector<Publication> listed(12, publication("n.md", {"#a"}));
  const std::string text = written(listed).feed;
  std::size_t items = 0;
  // Searching from one past the last match finds the next one; the closing tags do not match
  // because of their slash.
  for (std::size_t at = text.find("<item>"); at != std::string::npos;
       at = text.find("<item>", at + 1)) {
    ++items;
  }
  EXPECT_EQ(items, 12U);
}

TEST(SitePages, ReplaceALongerFileAndReportTheSystemError) {
  const testing::TempDir dir;
  // Much longer than an empty feed, so a write that did not cut the file would leave a tail of
  // "x".
  testing::write_file(dir.path() / "rss.xml", std::string(5000, 'x'));
  const auto output = OutputFolder::open(dir.path());
  ASSERT_TRUE(output);
  ASSERT_TRUE(write_feed({}, "https://b.example/", *output));
  // Replaced, not appended to or left longer.
  EXPECT_EQ(testing::read_file(dir.path() / "rss.xml"), feed_text(""));

  // Opening creates the folder, and nothing is written into it, so it is empty and can be removed
  // below.
  const auto gone = OutputFolder::open(dir.path() / "gone");
  ASSERT_TRUE(gone);
  // The folder is removed under the open handle: nothing can be created in it.
  std::filesystem::remove(dir.path() / "gone");
  // The three writers run while the list is built, before the first check, and each must report
  // the error by itself.
  for (const Outcome &outcome :
       {write_home_page({}, *gone, "Testeur"), write_tags_page({}, *gone, "Testeur"),
        write_feed({}, "https://b.example/", *gone)}) {
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message(), "No such file or directory (os error 2)");
  }
}

TEST(XmlEscape, TheFiveMarkupCharacters) {
  // The "&" of an entity just put in is not escaped again: "<" gives "&lt;", not "&amp;lt;". Other
  // characters, accented ones included, pass through.
  EXPECT_EQ(xml_escape("a&b<c>d\"e'f é"), "a&amp;b&lt;c&gt;d&quot;e&apos;f é");
  EXPECT_EQ(xml_escape(""), "");
}

} // namespace
} // namespace orlume
