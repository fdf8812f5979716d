// Documents longer than the distance the parser reads ahead for a link's
// definition: the parser hands out a document's blocks as it reads it and
// lets them go, so a definition may come long after its use, and must be
// found all the same, wherever it stands.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "markdown/html.hpp"

namespace {

// Paragraphs of plain text, about `bytes` of them: more than the parser
// reads ahead when it looks for a definition.
std::string filler(std::size_t bytes) {
  std::string text;
  for (std::size_t n = 0; text.size() < bytes; ++n) {
    text += "Texte de remplissage, paragraphe " + std::to_string(n) + ".\n\n";
  }
  return text;
}

std::size_t count(std::string_view text, std::string_view part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++found;
  }
  return found;
}

const std::string FAR = filler(std::size_t{100} << 10);
const std::string VERY_FAR = filler(std::size_t{1100} << 10);
std::string repeat(std::string_view part, int times) {
  std::string text;
  for (int n = 0; n < times; ++n) {
    text += part;
  }
  return text;
}
// More blocks than the parser holds when it reads on, in fewer bytes than it
// reads on.
const std::string MANY_BLOCKS = repeat("a\n\n", 20000);

TEST(LongDocuments, ADefinitionFarBelowItsUsesIsFound) {
  const struct {
    const char *name;
    std::string text;
    std::size_t links; // to "/loin"
  } cases[] = {
      {"a little further", "Voir [ici].\n\n" + filler(10000) + "[ici]: /loin\n", 1},
      {"in a paragraph", "Voir [ici].\n\n" + FAR + "[ici]: /loin\n", 1},
      // The labels further down are read while "ici" is looked up: the last
      // of them must not take its place.
      {"before other definitions", "Voir [ici].\n\n" + FAR + "[ici]: /loin\n[autre]: /x\n", 1},
      {"in items and quotes", "- a [ici]\n- b [c][ici]\n\n> [ici][]\n\n" + FAR + "[ici]: /loin\n",
       3},
      {"defined in a quote in an item", "[ici]\n\n" + FAR + "1. texte\n\n   > [ICI]:\n   > /loin\n",
       1},
      // The first definition wins, though both come long after the use.
      {"defined twice", "[ici]\n\n" + FAR + "[ici]: /loin\n\n" + FAR + "[ici]: /autre\n", 1},
      // Further than one reading ahead, beyond a label that is never
      // defined, and inside a list item.
      {"after an undefined label",
       "[jamais] [ici]\n\n" + FAR + FAR + "- [ici]: /loin\n\n  [ici]: /autre\n", 1},
      // A label over two lines of a quote has the quote's marker between them
      // in the source.
      {"with a label over two lines", "[un label]\n\n" + FAR + "> [UN\n> label]: /loin\n", 1},
      {"with a label over two lines of an item",
       "[un label]\n\n" + FAR + "- [UN\n  label]: /loin\n", 1},
      {"beyond another label over two lines of a quote",
       "[ici]\n\n" + FAR + "> [autre\n> chose]: /x\n\n" + FAR + "[ici]: /loin\n", 1},
      {"after front matter", "---\ntitre: x\n---\n\n" + FAR + "[ici]\n\n" + FAR + "[ici]: /loin\n",
       1},
      // The parser reads on past the first "[ici]:" further down, which is
      // no definition here; the definition stands far beyond it.
      {"beyond a label that defines nothing",
       "[ici]\n\n```\n[ici]: /code\n```\n\n" + FAR + FAR + "[ici]: /loin\n", 1},
      // Too far to read on to, though its place is known.
      {"a megabyte further", "[ici]\n\n" + VERY_FAR + "[ici]: /loin\n", 1},
      // Past more blocks than are held: read for the definitions alone.
      {"beyond labels that define nothing, past many blocks",
       "[ici]\n\n" + MANY_BLOCKS + "`[ici]:` et\n\n```\n[ici]: /code\n```\n\n" + MANY_BLOCKS +
           "[ici]: /loin\n",
       1},
      {"in a footnote past many blocks", "[ici]\n\n" + MANY_BLOCKS + "[^n]:[ici]: /loin\n", 1},
      // Known once the paragraph it opens has ended.
      {"opening a long paragraph", "[ici]\n\n" + FAR + "[ici]: /loin\n" + repeat("suite\n", 20000),
       1},
  };
  for (const auto &c : cases) {
    const std::string html = markdown::to_html(c.text, markdown::Options::all());
    EXPECT_EQ(count(html, "<a href=\"/loin\">"), c.links) << c.name;
    EXPECT_EQ(count(html, "<a href=\"/autre\">"), 0U) << c.name;
    EXPECT_EQ(count(html, "<p>Texte de remplissage"), count(c.text, "Texte de remplissage"))
        << c.name;
  }
}

// A long document of many short blocks, with its definitions at its end, as
// in a long manual: the blocks handed out are let go, so the memory it needs
// does not grow with it. The heap is sampled as the events are pulled.
TEST(LongDocuments, MemoryDoesNotGrowWithTheNumberOfBlocks) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the heap in use is read from glibc's allocator";
#else
  std::string text;
  for (int n = 0; n < 40000; ++n) {
    text += "## Partie " + std::to_string(n) + "\n\n- un [lien][l" + std::to_string(n % 50) +
            "] et *du texte*\n- deux\n\n> cité\n\n";
  }
  for (int n = 0; n < 50; ++n) {
    text += "[l" + std::to_string(n) + "]: /page/" + std::to_string(n) + "\n";
  }
  const auto in_use = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  malloc_trim(0);
  const std::size_t before = in_use();
  std::size_t peak = before;
  std::size_t events = 0;
  std::size_t links = 0;
  markdown::Parser parser(text, markdown::Options::all());
  while (const std::optional<markdown::Event> event = parser.next()) {
    if (event->kind == markdown::EventKind::Start && event->tag.kind() == markdown::TagKind::Link) {
      ++links;
    }
    if (++events % 4096 == 0) {
      peak = std::max(peak, in_use());
    }
  }
  EXPECT_EQ(links, 40000U);
  const double ratio = static_cast<double>(peak - before) / static_cast<double>(text.size());
  EXPECT_LT(ratio, 0.5) << peak - before << " B for " << text.size() << " B of text";
#endif
}

} // namespace
