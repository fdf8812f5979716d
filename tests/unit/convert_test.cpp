#include "parse/rewriter.hpp"

#include <gtest/gtest.h>

namespace orlume {
namespace {

struct ConvertCase {
  std::string_view note;
  std::vector<Footnote> footnotes;
  std::string_view body;
  std::vector<std::pair<std::string, std::string>> headings; // (tag name, text)
};

std::vector<std::pair<std::string, std::string>>
pairs(const std::vector<Template::TocEntry> &headings) {
  std::vector<std::pair<std::string, std::string>> result;
  result.reserve(headings.size());
  for (const Template::TocEntry &heading : headings) {
    result.emplace_back(heading.tag_name, heading.text);
  }
  return result;
}

TEST(ConvertNote, BodiesAndHeadings) {
  const TagFinder tags;
  const ConvertCase cases[] = {
      {"+++\ndate = 2024-01-01\n+++\n", {}, "", {}},
      {"# Titre", {}, "<h1 id='Titre'>Titre</h1>", {{"h1", "Titre"}}},
      {"### Hello *world*",
       {},
       "<em></em><h3 id='Hello-world'>Hello world</h3>",
       {{"h3", "Hello world"}}},
      {"### #linux", {}, "<h3 id=''></h3>", {{"h3", ""}}},
      {"## A\n\n## A", {}, "<h2 id='A'>A</h2><h2 id='A'>A</h2>", {{"h2", "A"}, {"h2", "A"}}},
      {"### a < b\n\na < b", {}, "<h3 id='a-<-b'>a < b</h3>\n<p>a &lt; b</p>\n", {{"h3", "a < b"}}},
      {"### L'été", {}, "<h3 id='L\u2019été'>L\u2019été</h3>", {{"h3", "L\u2019été"}}},
      {"Voir #linux pour plus", {}, "<p></p>\n", {}},
      {"Voir **ceci** #linux", {}, "<p>Voir <strong>ceci</strong></p>\n", {}},
      {"le numéro #1", {}, "<p></p>\n", {}},
      {"A\n\n{HIDE}\n\nB\n\n# Plus", {}, "<p>A</p>\n<p>", {}},
      {"voir {HIDE} ici", {}, "<p>voir {HIDE} ici</p>\n", {}},
      {"```\n#include <x>\n```", {}, "<pre><code>#include &lt;x&gt;\n</code></pre>\n", {}},
      {"Texte[^x] et [^x] puis [^y].",
       {},
       "<p>Texte<sup class=\"footnote-reference\"><a href=\"#x\">1</a></sup> et "
       "<sup class=\"footnote-reference\"><a href=\"#x\">1</a></sup> puis "
       "<sup class=\"footnote-reference\"><a href=\"#y\">2</a></sup>.</p>\n",
       {}},
      {"+++\ntitre\n+++\n\nx\n\n+++\nun\n+++", {}, "<p>x</p>\n<p>+++\nun\n+++</p>\n", {}},
  };
  for (const ConvertCase &c : cases) {
    SCOPED_TRACE(c.note);
    const ConvertedNote note = convert_note(c.note, c.footnotes, tags);
    EXPECT_EQ(note.body, c.body);
    EXPECT_EQ(pairs(note.headings), c.headings);
  }
}

TEST(ConvertNote, FootnoteReferencesBecomeSideNotes) {
  const TagFinder tags;
  const std::vector<Footnote> footnotes{{"1", "Une note."}};
  const ConvertedNote note = convert_note("Texte[^1].\n\n[^1]: Une note.\n", footnotes, tags);
  const std::string side_note = render(Template{Template::Footnote{"1", "Une note."}}, {});
  EXPECT_EQ(note.body, "<p>Texte" + side_note + ".</p>\n\n<p></p>\n");
  // The label must match exactly.
  const ConvertedNote other = convert_note("Texte[^N1].", std::vector<Footnote>{{"n1", "x"}}, tags);
  EXPECT_EQ(other.body,
            "<p>Texte<sup class=\"footnote-reference\"><a href=\"#N1\">1</a></sup>.</p>\n");
}

} // namespace
} // namespace orlume
