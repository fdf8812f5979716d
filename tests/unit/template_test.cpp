/*
 * Fixes the template texts by their size and a few telling lines, then checks how values are put
 * into their "{{ key }}" markers. fill() is tested case by case on whole texts and then serves as
 * the reference for StreamedFill, which gets random texts in random pieces. The remaining tests
 * cover heading anchors and the hue given to a tag.
 */
#include "template/template.hpp"

#include <algorithm>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "page_text.hpp"

#include "template/templates.hpp"

namespace orlume {
namespace {

using testing::line;

TEST(TemplateTexts, HaveTheirFixedSizesAndPlainLines) {
  const struct {
    std::string_view name;
    std::string_view text;
    // Counted in bytes, so an accented letter weighs two. Any edit that changes a template's
    // length has to change its number here.
    std::size_t bytes;
  } cases[] = {
      {"PAGE", PAGE_TEMPLATE, 2708},        {"POST", POST_TEMPLATE, 621},
      {"UPDATED", UPDATED_TEMPLATE, 70},    {"TAG", TAG_TEMPLATE, 104},
      {"FIGURE", FIGURE_TEMPLATE, 129},     {"IMAGE", IMAGE_TEMPLATE, 57},
      {"YOUTUBE", YOUTUBE_TEMPLATE, 318},   {"NOTE_ITEM", NOTE_ITEM_TEMPLATE, 220},
      {"FOOTNOTE", FOOTNOTE_TEMPLATE, 221}, {"RSS", RSS_TEMPLATE, 312},
      {"RSS_ITEM", RSS_ITEM_TEMPLATE, 123}, {"CODE", CODE_TEMPLATE, 40},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.text.size(), c.bytes) << c.name;
    EXPECT_EQ(c.text.back(), '\n') << c.name;
    EXPECT_EQ(c.text.find_first_of("\r\t"), std::string_view::npos) << c.name;
  }
}

TEST(TemplateTexts, PageNamesTheOwnerInItsFooter) {
  const std::string page = page_template("Testeur");
  // 2668 bytes around an owner's name; the blog title is fixed.
  EXPECT_EQ(page.size(), 2668U + 7U);
  // Together with the check above, this shows that the name goes in exactly once: "Testeur" adds
  // its 7 bytes and nothing more.
  EXPECT_EQ(page_template("").size(), 2668U);
  EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 53);
  EXPECT_EQ(page.back(), '\n');
  EXPECT_EQ(page.find_first_of("\r\t"), std::string::npos);
  EXPECT_NE(page.find("\n" + line(32, "© 2026 Testeur •") +
                      line(32, "<a href=\"/Mentions légales.html\">"
                               "Mentions légales</a> •")),
            std::string::npos);
  EXPECT_NE(page.find("\n" + line(40, "<li><a href=\"/À propos.html\">À propos</a></li>")),
            std::string::npos);
  EXPECT_NE(page.find("\n" + std::string(56, ' ') + "<svg xmlns=\"http://www.w3.org/2000/svg\" "),
            std::string::npos);
  // The blog's name in the head and the navigation; the owner's goes in as
  // it is.
  EXPECT_NE(page.find(line(16, "<title>Brisaune</title>")), std::string::npos);
  EXPECT_NE(page.find("title=\"Brisaune\" />\n"), std::string::npos);
  EXPECT_NE(page.find("<h2 class=\"nav-title\">Brisaune</h2>"), std::string::npos);
  // An owner's name that looks like the title's marker must stay as typed, so the title has to be
  // filled before the owner.
  EXPECT_NE(page_template("{{ blog-title }}").find("© 2026 {{ blog-title }} •\n"),
            std::string::npos);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"fr\">\n"));
  EXPECT_TRUE(page.ends_with("\n" + line(8, "</body>") + "</html>\n"));
}

TEST(Fill, ReplacesExactMarkersOnceEach) {
  // A marker is "{{ ", the key and " }}" to the letter: other spacing, another case or a longer
  // key does not match. In "{{ {{ x }} }}" the inner marker becomes "x", and the new "{{ x }}"
  // formed around it is left alone.
  const struct {
    std::string_view text, key, value, expected;
  } cases[] = {
      {"a {{ x }} b {{ x }}", "x", "1", "a 1 b 1"},
      {"a {{ x }} b {{ x }}", "y", "1", "a {{ x }} b {{ x }}"},
      {"{{ x }}{{ x }}", "x", "ab", "abab"},
      {"{{x}} {{  x }} {{ x}} {{ X }}", "x", "1", "{{x}} {{  x }} {{ x}} {{ X }}"},
      // The value is not scanned again: no loop, its own marker stays.
      {"[{{ x }}]", "x", "{{ x }}", "[{{ x }}]"},
      {"{{ {{ x }} }}", "x", "x", "{{ x }}"},
      {"a{{ x }}b", "x", "", "ab"},
      {"{{ tag }} {{ tag-hue }}", "tag-hue", "25", "{{ tag }} 25"},
      {"<{{ v }}>", "v", "\"&< é>", "<\"&< é>>"},
      {"", "x", "1", ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(fill(c.text, c.key, c.value), c.expected) << c.text << " / " << c.key;
  }
}

// A chain of streamed fills, fed the text in random pieces, gives what the
// chain of fills gives on the whole text.
TEST(StreamedFill, FillsAsTheChainOfFillsWhateverThePieces) {
  // The seed is fixed, so a failing round comes back on the next run.
  std::mt19937 random(29);
  // Halves of markers are mixed with whole ones, so markers also form where two bits meet, in the
  // text as in the values.
  const std::vector<std::string> bits{"{{ ", " }}", "a", "b", "{", "}", " ", "{{ a }}", "{{ b }}"};
  // Gives from none to most - 1 bits; most must not be zero, as it is a divisor.
  const auto some_text = [&](std::size_t most) {
    std::string out;
    for (std::size_t n = random() % most; n > 0; --n) {
      out += bits[random() % bits.size()];
    }
    return out;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string start = some_text(12);
    std::vector<std::pair<std::string, std::string>> fills;
    // One to four fills, so the chain has a first link to feed. With two keys only, a later fill
    // often meets markers that an earlier value brought in.
    for (std::size_t n = 1 + random() % 4; n > 0; --n) {
      fills.emplace_back(random() % 2 == 0 ? "a" : "b", some_text(4));
    }
    std::string expected = start;
    for (const auto &[key, value] : fills) {
      expected = orlume::fill(expected, key, value);
    }
    std::string got;
    // Built last to first: each fill hands on to the one after it.
    std::vector<std::unique_ptr<StreamedFill>> chain(fills.size());
    for (std::size_t at = fills.size(); at-- > 0;) {
      // A plain pointer is enough: the chain owns the fills for the whole round, and its vector
      // keeps its size.
      StreamedFill *after = at + 1 < fills.size() ? chain[at + 1].get() : nullptr;
      chain[at] = std::make_unique<StreamedFill>(fills[at].first, fills[at].second,
                                                 [after, &got](std::string_view text) {
                                                   if (after != nullptr) {
                                                     after->take(text);
                                                   } else {
                                                     got.append(text);
                                                   }
                                                 });
    }
    for (std::size_t at = 0; at < start.size();) {
      // A size of zero is allowed: the fill then gets an empty piece and the loop draws again.
      const std::size_t size = std::min<std::size_t>(random() % 5, start.size() - at);
      chain.front()->take(std::string_view(start).substr(at, size));
      at += size;
    }
    // First to last: a fill may still hold the beginning of a marker and hands it to the next one,
    // which must not be finished yet.
    for (const std::unique_ptr<StreamedFill> &fill : chain) {
      fill->finish();
    }
    ASSERT_EQ(got, expected) << "from " << start;
  }
}

TEST(AnchorId, ReplacesOnlyPlainSpaces) {
  EXPECT_EQ(anchor_id("Mise à jour  finale"), "Mise-à-jour--finale");
  // Two spaces give two dashes; the tab, the no-break space, the punctuation and the capitals
  // stay.
  EXPECT_EQ(anchor_id(" Ça, va?\tOui\u00a0"), "-Ça,-va?\tOui\u00a0");
  EXPECT_EQ(anchor_id(""), "");
}

TEST(TagHue, HashesCodePointsWithWrapping) {
  // The hues fit a hash that multiplies by 31, adds the next code point and ends modulo 360: for
  // "#a", 35 * 31 + 97 = 1182, which leaves 102. The "#" counts too, and alone gives its own code,
  // 35.
  const struct {
    std::string_view tag;
    std::uint32_t hue;
  } cases[] = {
      {"#linux", 25},          {"#cuisine", 17}, {"#a", 102}, {"#", 35},
      {"#écriture", 280},      // 205 if bytes were hashed
      {"#programmation", 313}, // 273 without the 32-bit wrap
  };
  for (const auto &c : cases) {
    EXPECT_EQ(tag_hue(c.tag), c.hue) << c.tag;
  }
}

} // namespace
} // namespace orlume
