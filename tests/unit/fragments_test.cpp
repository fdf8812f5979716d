/*
 * Compares HTML fragments, character by character, with the text expected of them. One table
 * covers code, video, footnotes, headings, tags, tables of contents, images and figures; a second
 * covers runs of tag chips. Expected chips and the video player come from small helpers, the rest
 * is spelled out, so a changed space or line break in a fragment fails its row.
 */
#include "template/fragments.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page_text.hpp"

#include "template/template.hpp"

namespace orlume {
namespace {

using testing::chip;
using testing::line;

// Expected player markup, in which the address alone varies. The space that ends each attribute's
// text is part of the comparison.
std::string youtube(std::string_view url) {
  return line(0, "<iframe ") + line(4, "width=\"560\" ") + line(4, "height=\"315\" ") +
         line(4, "src=\"" + std::string(url) + "\" ") + line(4, "title=\"YouTube video player\" ") +
         line(4, "frameborder=\"0\" ") +
         line(4, "allow=\"accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; "
                 "picture-in-picture; web-share\" ") +
         line(4, "referrerpolicy=\"strict-origin-when-cross-origin\" ") +
         line(4, "allowfullscreen>") + line(0, "</iframe>");
}

// Heading ids and contents links must agree on their form: each space becomes a dash, so "A b" is
// linked as "#A-b" and two spaces give two dashes. In the contents, a step from h2 to h4 opens one
// inner list, not two.
TEST(Fragments, MatchTheirTexts) {
  const struct {
    std::string_view name;
    std::string got;
    // Filled while the table is built, so the calls are all made before the loop compares
    // anything.
    std::string expected;
  } cases[] = {
      {"Code", code_block_html("int a = 1 < 2;"), "<pre><code>\nint a = 1 < 2;\n</code></pre>\n"},
      {"Video", video_html("https://www.youtube.com/embed/abc"),
       youtube("https://www.youtube.com/embed/abc")},
      {"Footnote", footnote_html("3", "Voir plus haut."),
       "<sup id=\"fnref:3\"><a href=\"#sn-3\" class=\"footnote-ref\" "
       "role=\"doc-noteref\">3</a></sup>\n"
       "<span class=\"sidenote sidenote-fn\" aria-hidden=\"true\" data-sn=\"3\" "
       "id=\"sn-3\">Voir plus haut.</span>\n"},
      {"Heading", heading_html("h3", "Mise en place"), "<h3 id='Mise-en-place'>Mise en place</h3>"},
      {"HeadingTwoSpaces", heading_html("h2", "A  B"), "<h2 id='A--B'>A  B</h2>"},
      {"Tag", tag_chip("#linux"), chip("#linux", 25)},
      {"TagDraftHasAChip", tag_chip("#Draft"), chip("#Draft", 142)},
      {"TagPageIsHidden", tag_chip("#Page"), ""},
      {"TagPageOtherCaseShown", tag_chip("#page"), chip("#page", 58)},
      {"TagPageItem", tag_page_item("/v/05 - Blog/Mon voyage.md", "Mon voyage"),
       "<li><a href=\"Mon voyage.html\">Mon voyage</a></li>"},
      {"TocNested", toc_html({{"h2", "Intro"}, {"h3", "Détails"}, {"h2", "Fin"}}),
       "<ul><li><a href='#Intro'>Intro</a></li><ul><li><a href='#Détails'>Détails</a></li></ul>"
       "<li><a href='#Fin'>Fin</a></li>"},
      {"TocJumpOpensOneList", toc_html({{"h2", "A b"}, {"h4", "C"}}),
       "<ul><li><a href='#A-b'>A b</a></li><ul><li><a href='#C'>C</a></li>"},
      {"TocSingleLeftOpen", toc_html({{"h1", "Seul"}}), "<ul><li><a href='#Seul'>Seul</a></li>"},
      {"TocEmpty", toc_html({}), ""},
      {"ImageNoSize", image_html("a b.png", "Le \"port\" & co", ""),
       "<img src=\"a b.png\" alt=\"Le \"port\" & co\" width=\"100%\">\n"},
      {"ImageSized", image_html("a.png", "", "300"),
       "<img src=\"a.png\" alt=\"\" width=\"300\">\n"},
      {"Figure", figure_html("a.png", "Vue du port", "port", ""),
       "<figure>\n        <img src=\"a.png\" alt=\"port\" width=\"100%\">\n"
       "        <figcaption><p>Vue du port</p>\n</figcaption>\n</figure>\n"},
      {"FigureCaptionMarkdown", figure_html("a.png", "*très* loin", "", "50%"),
       "<figure>\n        <img src=\"a.png\" alt=\"\" width=\"50%\">\n"
       "        <figcaption><p><em>très</em> loin</p>\n</figcaption>\n</figure>\n"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.got, c.expected) << c.name;
  }
}

// The hue follows the exact tag text: both "#linux" chips get 25, while "#page" gets 58 and
// "#PAGE" 290. Only the spelling "#Page" is hidden.
TEST(TagChips, OneChipPerShownTagInOrder) {
  const struct {
    std::string_view name;
    std::vector<std::string> tags;
    std::string expected;
  } cases[] = {
      {"None", {}, ""},
      {"OnlyPage", {"#Page"}, ""},
      {"PageIsCaseSensitive", {"#page", "#PAGE"}, chip("#page", 58) + chip("#PAGE", 290)},
      {"OrderAndDuplicatesKept",
       {"#linux", "#cuisine", "#linux"},
       chip("#linux", 25) + chip("#cuisine", 17) + chip("#linux", 25)},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(tag_chips(c.tags), c.expected) << c.name;
  }
  // The rows above rely on chip(), so one chip is written out in full here. In its address the
  // first "#" starts the fragment and the second belongs to the id "#linux".
  EXPECT_EQ(tag_chips({"#linux"}), "<a href=\"tags.html##linux\" id=\"#linux\" class=\"tag\" "
                                   "style=\"--tag-hue: 25\">#linux</a>\n");
}

} // namespace
} // namespace orlume
