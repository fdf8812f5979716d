// What the events carry that the HTML cannot show: text comes in whole runs,
// and the extension tags carry their payloads (heading attributes, alert
// kinds, link types and targets, footnote labels, table alignments, code
// block info strings); a parser moved part way goes on where it stopped.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/parser.hpp"

namespace markdown {
namespace {

std::vector<std::string> text_runs(std::string_view text) {
  std::vector<std::string> runs;
  for (const Event &event : Parser(text, Options::all())) {
    if (event.kind == EventKind::Text) {
      runs.emplace_back(event.text);
    }
  }
  return runs;
}

struct RunsCase {
  std::string_view markdown;
  std::vector<std::string> runs;
};

TEST(TextRuns, ConsecutiveTextIsOneRun) {
  const RunsCase cases[] = {
      {"Voir **ceci** #linux", {"Voir ", "ceci", " #linux"}},
      {"{HIDE}", {"{HIDE}"}},
      // Escapes, entities and smart punctuation are resolved inside the run.
      {"a \\*b\\* &amp; &#65; &eacute; \"c\" l'été -- d...", {"a *b* & A é “c” l’été – d…"}},
      // Delimiters and brackets that pair with nothing stay in the run.
      {"*a **b [c ~d ^e $f `g", {"*a **b [c ~d ^e $f `g"}},
      // Only other events split text.
      {"a\nb\\\nc", {"a", "b", "c"}},
      {"H~2~O et [[x|y]] ~~s~~", {"H", "2", "O et ", "y", " ", "s"}},
      {"```rust extra\nfn a() {}\n\n}\n```", {"fn a() {}\n\n}\n"}},
      {"    a\n\n    b", {"a\n\nb\n"}},
      {"---\ntitle: x\ntags: [a]\n---", {"title: x\ntags: [a]\n"}},
      // Blanks after a fence change nothing; those inside stay.
      {"\xEF\xBB\xBF+++ \t\na = 1  \n+++\t\n", {"a = 1  \n"}},
      // Markers and attribute blocks are not text at all.
      {"# Titre *a* {#x}", {"Titre ", "a"}},
      {"- [x] fait\n\n> [!NOTE]\n> texte", {"fait", "texte"}},
      // An escaped pipe joins its cell's run; a wiki target is its text as written.
      {"| a \\| b | `c` |\n|-|-|", {"a | b"}},
      {"[[a\\_b&amp;c]]", {"a\\_b&amp;c"}},
  };
  for (const RunsCase &c : cases) {
    SCOPED_TRACE(c.markdown);
    EXPECT_EQ(text_runs(c.markdown), c.runs);
  }
}

// The whole HTML5 table, as the library holds it: each name stands for its
// text, wherever it lands in the library's hash table, and a name one letter
// longer or shorter (that HTML5 does not define) for nothing.
struct Entity {
  std::string_view name;
  std::string_view text;
};
constexpr Entity ENTITIES[] = {
#include "entities.inc"
};

TEST(TextRuns, EveryNamedEntityIsItsText) {
  for (const Entity &entity : ENTITIES) {
    const std::string markdown = "&" + std::string(entity.name) + ";";
    SCOPED_TRACE(markdown);
    const std::vector<std::string> runs = text_runs(markdown);
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_EQ(runs[0], entity.text);
  }
  std::set<std::string_view> names;
  for (const Entity &entity : ENTITIES) {
    names.insert(entity.name);
  }
  for (const Entity &entity : ENTITIES) {
    for (const std::string &name : {std::string(entity.name) + "q",
                                    std::string(entity.name.substr(0, entity.name.size() - 1))}) {
      if (!name.empty() && !names.contains(name)) {
        const std::string markdown = "&" + name + ";";
        SCOPED_TRACE(markdown);
        EXPECT_EQ(text_runs(markdown), std::vector<std::string>{markdown});
      }
    }
  }
  // Names not in the table, around its ends and between its letters, stay text.
  for (const std::string_view name :
       {"&AAA;", "&zzzz;", "&Amp;", "&aelig", "&0;", "&_;", "&\xC3\xA9;"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(text_runs(name), std::vector<std::string>{std::string(name)});
  }
}

// The payload fields of a tag that the tests check, as one short string.
std::string describe(const Tag &tag) {
  std::string out;
  const auto add = [&out](std::string_view word) {
    if (word.empty()) {
      return;
    }
    if (!out.empty()) {
      out += ' ';
    }
    out += word;
  };
  switch (tag.kind()) {
  case TagKind::Heading:
    add("h" + std::to_string(tag.level()));
    if (!tag.id().empty()) {
      add("#" + std::string(tag.id()));
    }
    for (std::string_view name : tag.classes()) {
      add("." + std::string(name));
    }
    for (const HeadingAttribute &attribute : tag.attributes()) {
      add(std::string(attribute.key) + "=" + std::string(attribute.value));
    }
    break;
  case TagKind::BlockQuote: {
    static constexpr std::string_view ALERTS[] = {
        "plain", "note",    "tip",      "important", "warning", "caution", "abstract", "info",
        "todo",  "success", "question", "failure",   "danger",  "bug",     "example",  "quote"};
    static constexpr std::string_view CALLOUTS[] = {"", "fixed", "open", "folded"};
    add(ALERTS[static_cast<int>(tag.alert())]);
    add(CALLOUTS[static_cast<int>(tag.callout())]);
    add(tag.callout_title());
    if (!tag.block_id().empty()) {
      add("^" + std::string(tag.block_id()));
    }
    break;
  }
  case TagKind::CodeBlock:
    add(tag.code_block() == CodeBlockKind::Fenced ? "fenced:" + std::string(tag.info())
                                                  : "indented");
    break;
  case TagKind::FootnoteDefinition:
    add(tag.label());
    break;
  case TagKind::Table:
    for (Alignment alignment : tag.alignments()) {
      static constexpr std::string_view NAMES[] = {"none", "left", "center", "right"};
      add(NAMES[static_cast<int>(alignment)]);
    }
    break;
  case TagKind::Link:
  case TagKind::Image: {
    static constexpr std::string_view TYPES[] = {"inline",   "reference",     "collapsed",
                                                 "shortcut", "autolink",      "email",
                                                 "wiki",     "wiki-with-text"};
    add(TYPES[static_cast<int>(tag.link_type())]);
    add(tag.destination());
    break;
  }
  case TagKind::MetadataBlock:
    add(tag.metadata() == MetadataBlockKind::Pluses ? "pluses" : "hyphens");
    break;
  default:
    break;
  }
  return out;
}

// Every Start of `kind` in the document, described, joined by " | ".
std::string payloads(std::string_view text, TagKind kind) {
  std::string out;
  for (const Event &event : Parser(text, Options::all())) {
    if (event.kind == EventKind::Start && event.tag.kind() == kind) {
      out += (out.empty() ? "" : " | ") + describe(event.tag);
    }
  }
  return out;
}

struct PayloadCase {
  std::string_view markdown;
  TagKind kind;
  std::string_view payloads;
};

TEST(ExtensionPayloads, TagsCarryWhatTheMarkdownSays) {
  const PayloadCase cases[] = {
      {"# A {.x #b .y lang=fr #c}", TagKind::Heading, "h1 #c .x .y lang=fr"},
      {"Un\ndeux {#s k=v}\n---", TagKind::Heading, "h2 #s k=v"},
      {"# A {#x suite}\n## B {}", TagKind::Heading, "h1 | h2"},
      // Words split at any white space, a line feed or a form feed too.
      {"Un {.x\n.y}\n---\n# A {#b\f.z}", TagKind::Heading, "h2 .x .y | h1 #b .z"},
      {"> [!NOTE]\n\n> [!tip]\n\n> [!Important]\n\n> [!WARNING]\n\n> [!caution]\n\n> a",
       TagKind::BlockQuote, "note | tip | important | warning | caution | plain"},
      {"> [!INFO]\n\n> [!tip]- Un  titre \n\n> [!x]+\n\n> [!caution] C\n\n> a\n\n^q",
       TagKind::BlockQuote,
       "info fixed | tip folded Un  titre | note open | caution fixed C | "
       "plain ^q"},
      {"[[Mon billet]] [[a\\_b&amp;c]] [[cible|*t*]] [t](/u)", TagKind::Link,
       "wiki Mon billet | wiki a\\_b&amp;c | wiki-with-text cible | inline /u"},
      {"![[p.png]] ![[p.png|x]]", TagKind::Image, "wiki p.png | wiki-with-text p.png"},
      {"[^a]: x\n[^é-1]: y\n> [^q]: z", TagKind::FootnoteDefinition, "a | é-1 | q"},
      {"| a | b | c | d |\n| --- | :-- | :-: | --: |", TagKind::Table, "none left center right"},
      {"```rust extra\nx\n```\n\n~~~\ny\n~~~\n\n    z", TagKind::CodeBlock,
       "fenced:rust extra | fenced: | indented"},
      {"+++\na = 1\n+++", TagKind::MetadataBlock, "pluses"},
      {"---\na: 1\n...", TagKind::MetadataBlock, "hyphens"},
  };
  for (const PayloadCase &c : cases) {
    SCOPED_TRACE(c.markdown);
    EXPECT_EQ(payloads(c.markdown, c.kind), c.payloads);
  }
}

TEST(ExtensionPayloads, FootnoteReferenceLabelsUpTo999Characters) {
  const std::string longest(999, 'x');
  const std::string text = "[^a] [^é-1] [^" + longest + "] [^" + longest + "x]";
  std::vector<std::string> labels;
  for (const Event &event : Parser(text, Options::all())) {
    if (event.kind == EventKind::FootnoteReference) {
      labels.emplace_back(event.text);
    }
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"a", "é-1", longest}));
}

TEST(ExtensionPayloads, TablesHaveAtMost128Columns) {
  const auto table = [](int columns) {
    std::string head;
    std::string delimiter;
    for (int i = 0; i < columns; ++i) {
      head += "a|";
      delimiter += "-|";
    }
    return head + "\n" + delimiter;
  };
  std::string unaligned = "none";
  for (int i = 1; i < 128; ++i) {
    unaligned += " none";
  }
  EXPECT_EQ(payloads(table(128), TagKind::Table), unaligned);
  EXPECT_EQ(payloads(table(129), TagKind::Table), "");
}

// A parser hands out the events it made a batch at a time: one moved after
// some of a batch, or after a batch or two, goes on with the next event, and
// the one moved from has none left.
TEST(ParserMove, GoesOnWhereItStopped) {
  std::string text;
  for (int n = 0; n < 30; ++n) {
    text += "Paragraphe *" + std::to_string(n) + "* et `code`.\n\n";
  }
  const auto describe = [](const Event &event) {
    return std::to_string(static_cast<int>(event.kind)) + ":" + std::string(event.text);
  };
  std::vector<std::string> whole;
  for (const Event &event : Parser(text, Options::all())) {
    whole.push_back(describe(event));
  }
  ASSERT_GT(whole.size(), 100U);
  for (const std::size_t taken : {0U, 1U, 5U, 31U, 32U, 33U, 70U}) {
    Parser first(text, Options::all());
    std::vector<std::string> events;
    for (std::size_t i = 0; i < taken; ++i) {
      events.push_back(describe(*first.next_event()));
    }
    Parser second(std::move(first));
    EXPECT_EQ(first.next_event(), nullptr) << taken; // NOLINT(bugprone-use-after-move)
    Parser third("", Options());
    third = std::move(second);
    while (const Event *event = third.next_event()) {
      events.push_back(describe(*event));
    }
    EXPECT_EQ(events, whole) << "moved after " << taken << " events";
  }
}

// The texts a parser makes (here runs with an entity, a curly apostrophe or
// an escape, a quote's lines joined, a code block's lines without their
// indentation) are kept for their whole top-level block, however much of
// them it holds; after it, their storage may be reused.
TEST(TextLifetime, TextsLastUntilTheNextTopLevelBlock) {
  std::string text;
  for (int block = 0; block < 3; ++block) {
    text += "Avant.\n\n";
    for (int n = 0; n < 3000; ++n) {
      text += "- l'item " + std::to_string(n) + " &amp; \\*" + std::to_string(block) +
              "\n\n      code " + std::to_string(n) + "\n      suite\n  > cité\n  > " +
              std::to_string(n) + "\n";
    }
    text += "\n";
  }
  std::size_t depth = 0;
  std::size_t top_level_blocks = 0;
  std::vector<std::string_view> kept;
  std::vector<std::string> copies;
  for (const Event &event : Parser(text, Options::all())) {
    if (event.kind == EventKind::Text) {
      kept.push_back(event.text);
      copies.emplace_back(event.text);
    } else if (event.kind == EventKind::Start) {
      ++depth;
    } else if (event.kind == EventKind::End && --depth == 0) {
      ++top_level_blocks;
      ASSERT_EQ(kept.size(), copies.size());
      for (std::size_t i = 0; i < kept.size(); ++i) {
        ASSERT_EQ(kept[i], copies[i]) << "text " << i << " of top-level block " << top_level_blocks;
      }
      kept.clear();
      copies.clear();
    }
  }
  EXPECT_EQ(top_level_blocks, 6U);
}

} // namespace
} // namespace markdown
