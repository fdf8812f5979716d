/*
 * Builds publications in memory and checks the home page, the tags page and the feed made from
 * them. Most tests compare rendered text with text spelled out here, so a changed space or line
 * break fails them. The test of written pieces then takes the same lists through an output folder
 * and compares the files with the render, which ties the writing functions to the texts checked
 * above. Tag indexes are first flattened into plain pairs, so that order and duplicates show in
 * one comparison.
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

// Sets only the path, the file name, the tags and the date; the other fields keep their defaults.
// The default date has the leading space that a value read from "date = ..." keeps.
Publication publication(std::string file_name, std::vector<std::string> tags,
                        std::string date = " 2024-01-05") {
  Publication p;
  // The path must be built before the next line moves file_name away.
  p.path = "/v/05 - Blog/dossier/" + file_name;
  p.file_name = std::move(file_name);
  p.tags = std::move(tags);
  p.metadata.date = std::move(date);
  return p;
}

// Walks the index in its own order and sorts nothing, so the result shows the order in which a
// page lists the tags. Title and path are joined into one string per entry, which lets a failure
// print both.
std::vector<std::pair<std::string, std::vector<std::string>>> flatten(const TagIndex &index) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (const auto &[tag, entries] : index) {
    std::vector<std::string> titles;
    for (const TagIndexEntry &entry : entries) {
      titles.push_back(entry.title + " @ " + entry.path.string());
    }
    out.emplace_back(tag, std::move(titles));
  }
  return out;
}

TEST(TagIndex, KeysInByteOrderEntriesInListOrderDuplicatesKept) {
  // The tags are given out of order, with one pair that differs only by case and one tag repeated
  // within a publication.
  const std::vector<Publication> listed = {
      publication("Été.md", {"#voyage", "#Linux"}),
      publication("Pain.md", {"#cuisine", "#voyage", "#linux", "#cuisine"}),
      publication("Œuf.md", {"#été"}),
  };
  const std::string dir = "/v/05 - Blog/dossier/";
  using Section = std::pair<std::string, std::vector<std::string>>;
  // Byte order puts the capital L before every lowercase letter, and "é", whose first byte is C3,
  // after "v". "#Linux" and "#linux" stay separate keys. "#cuisine" holds Pain twice because that
  // note names it twice, and "#voyage" lists Été before Pain as the input does.
  EXPECT_EQ(flatten(tag_index(listed)),
            (std::vector<Section>{
                {"#Linux", {"Été @ " + dir + "Été.md"}},
                {"#cuisine", {"Pain @ " + dir + "Pain.md", "Pain @ " + dir + "Pain.md"}},
                {"#linux", {"Pain @ " + dir + "Pain.md"}},
                {"#voyage", {"Été @ " + dir + "Été.md", "Pain @ " + dir + "Pain.md"}},
                {"#été", {"Œuf @ " + dir + "Œuf.md"}},
            }));
  EXPECT_TRUE(tag_index({}).empty());
}

TEST(SitePages, EmptyListGivesEmptyIndexPagesAndFeed) {
  EXPECT_EQ(render(home_page({}), "Testeur"), page("<div id=homepage><ul></ul></div>"));
  EXPECT_EQ(render(Template{Template::TagPage{tag_index({})}}, "Testeur"),
            page("<div id=tagpage></div>"));
  const std::string feed_text = render(feed({}, "https://b.example/"), "Testeur");
  // With no items, the line that held them stays as an empty line, hence the two line breaks
  // before the closing channel tag.
  EXPECT_NE(feed_text.find("<description>Mon feed</description>\n\n</channel>\n"),
            std::string::npos)
      << feed_text;
  EXPECT_EQ(feed_text.find("<item>"), std::string::npos);
}

TEST(SitePages, HomePageEntriesInListOrder) {
  // The second date cannot be read as a date: the entry must stay in the list, with an empty time.
  const std::vector<Publication> listed = {publication("Mon voyage.md", {"#voyage"}),
                                           publication("a.md.md", {"#x", "#x"}, "janvier")};
  // The date " 2024-01-05" comes out as day, month, year. A repeated tag gives two chips, and
  // "a.md.md" has the title "a" but the link "/a.html.html".
  const std::string expected_items =
      "<li>\n"
      "        <time datetime=\"05/01/2024\" class=\"catalogue-time\">05/01/2024</time>\n"
      "        :\n"
      "        <a href=\"/Mon voyage.html\" class=\"\">Mon voyage</a>\n"
      "        <div class=\"tags\">\n" +
      line(16, chip("#voyage", tag_hue("#voyage"))) + "        </div>\n</li>\n" +
      "<li>\n"
      "        <time datetime=\"\" class=\"catalogue-time\"></time>\n"
      "        :\n"
      "        <a href=\"/a.html.html\" class=\"\">a</a>\n"
      "        <div class=\"tags\">\n" +
      line(16, chip("#x", tag_hue("#x")) + chip("#x", tag_hue("#x"))) + "        </div>\n</li>\n";
  EXPECT_EQ(render(home_page(listed), "Testeur"),
            page("<div id=homepage><ul>" + expected_items + "</ul></div>"));
}

TEST(Feed, ItemsInListOrderWithEscapedTitlesAndLinks) {
  // The dates cover three forms: one with a leading space, one that cannot be read and leaves
  // pubDate empty, and one without the space.
  const std::vector<Publication> listed = {
      publication("Mon voyage.md", {"#v"}),
      publication("Sel & <poivre>.md", {"#v"}, "janvier 2024"),
      publication("Voir {{ link }}.md", {"#v"}, "2024-03-02"),
  };
  // In the last item the title "Voir {{ link }}" first receives the item's link, giving "Voir
  // /Voir {{ link }}.html". The marker that came with the link is left alone until the channel is
  // filled, which puts the site address there.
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
  const std::string text = render(feed(listed, "https://b.example/"), "Testeur");
  EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                  "<rss xmlns:atom=\"http://www.w3.org/2005/Atom\" version=\"2.0\">\n"
                  "<channel>\n<title>Brisaune</title>\n"
                  "<atom:link href=\"https://b.example/rss.xml\" rel=\"self\" "
                  "type=\"application/rss+xml\"/>\n"
                  "<link>https://b.example/</link>\n<description>Mon feed</description>\n" +
                      expected_items + "\n</channel>\n</rss>\n");
}

TEST(Feed, NoLimitOnTheNumberOfItems) {
  // Twelve copies of one publication, which also shows that equal items are not merged.
  const std::vector<Publication> listed(12, publication("n.md", {"#a"}));
  const std::string text = render(feed(listed, "https://b.example/"), "Testeur");
  std::size_t items = 0;
  // Searching again from one past the last match moves on without finding the same item twice.
  for (std::size_t at = text.find("<item>"); at != std::string::npos;
       at = text.find("<item>", at + 1)) {
    ++items;
  }
  EXPECT_EQ(items, 12U);
}

// The index pages written entry by entry hold the very bytes of their render,
// markers in titles included.
TEST(SitePages, WrittenPiecesMakeTheRenderedPages) {
  // The second list has duplicate tags, characters to escape, a date that cannot be read, and a
  // title full of markers that writing piece by piece must treat as the whole render does.
  const std::vector<std::vector<Publication>> cases = {
      {},
      {publication("Été.md", {"#voyage", "#Linux"}),
       publication("Pain & <sel>.md", {"#cuisine", "#voyage", "#linux", "#cuisine"}, "janvier"),
       publication("Voir {{ link }} {{ title }} {{ content }} {{ items }}.md", {"#été"},
                   "2024-03-02")},
  };
  for (const std::vector<Publication> &listed : cases) {
    SCOPED_TRACE(listed.size());
    const testing::TempDir dir;
    // Nothing creates "site" beforehand, so open has to make the folder itself.
    const auto output = OutputFolder::open(dir.path() / "site");
    ASSERT_TRUE(output);
    ASSERT_TRUE(write_home_page(listed, *output, "Testeur"));
    ASSERT_TRUE(write_tags_page(listed, *output, "Testeur"));
    ASSERT_TRUE(write_feed(listed, "https://b.example/", *output));
    const std::filesystem::path site = dir.path() / "site";
    EXPECT_EQ(testing::read_file(site / "index.html"), render(home_page(listed), "Testeur"));
    EXPECT_EQ(testing::read_file(site / "tags.html"),
              render(Template{Template::TagPage{tag_index(listed)}}, "Testeur"));
    // write_feed takes no owner name, so the name given to render must leave the feed unchanged
    // for the two to match.
    EXPECT_EQ(testing::read_file(site / "rss.xml"),
              render(feed(listed, "https://b.example/"), "Testeur"));
  }
}

TEST(XmlEscape, TheFiveMarkupCharacters) {
  // The "&" has to be escaped before or together with the others: done last, it would turn "&lt;"
  // into "&amp;lt;". Characters outside the five, such as "é", pass unchanged.
  EXPECT_EQ(xml_escape("a&b<c>d\"e'f é"), "a&amp;b&lt;c&gt;d&quot;e&apos;f é");
  EXPECT_EQ(xml_escape(""), "");
}

} // namespace
} // namespace orlume
