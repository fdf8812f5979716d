/*
 * Follows code from a language name to coloured HTML: find_grammar picks the grammar,
 * append_line_html turns styled pieces into spans, and Highlighter does the whole work. Two
 * helpers read the HTML back, one giving the text without markup and the other the colour of a
 * piece, so tests need not spell out full output. One highlighter serves the fixture's tests, so
 * it must keep nothing from one call to the next.
 */
#include "parse/highlight.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "parse/grammars.hpp"
#include "process.hpp"

namespace orlume {
namespace {

// Matching ignores case, as "PY" and "javadoc" show. A language that matches no extension and no
// name gets "Plain Text".
TEST(FindGrammar, ExtensionsFromTheLastGrammarThenNamesThenPlainText) {
  const struct {
    std::string_view language;
    std::string_view grammar;
  } cases[] = {
      {"python", "Python"}, // by name: its extensions are "py" and others
      {"py", "Python"},
      {"PY", "Python"},
      {"h", "Objective-C"}, // listed by C++, C, Objective-C++ and Objective-C
      {"c", "C"},
      {"C", "C"}, // C++ lists "C", but C comes later
      {"cpp", "C++"},
      {"m", "Objective-C"},
      {"rust", "Rust"},
      {"JavaDoc", "JavaDoc"},
      {"javadoc", "JavaDoc"},
      {"sh", "Bourne Again Shell (bash)"},
      {"bashrc", "Bourne Again Shell (bash)"},
      {"python linenos", "Plain Text"}, // the whole info string must match
      {"toml", "Plain Text"},
      {"", "Plain Text"},
      {"txt", "Plain Text"},
      {"Plain Text", "Plain Text"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(find_grammar(c.language).name, c.grammar);
  }
}

TEST(FindGrammar, SeventyFiveGrammarsTwelveFoundByNameOnly) {
  const std::span<const Grammar> all = grammars();
  // The size is asserted before front() and back(), which need a table that is not empty.
  ASSERT_EQ(all.size(), 75U);
  EXPECT_EQ(all.front().name, "Plain Text");
  EXPECT_EQ(all.back().name, "YAML");
  EXPECT_EQ(std::count_if(all.begin(), all.end(),
                          [](const Grammar &grammar) { return grammar.extensions.empty(); }),
            12);
  // Every grammar is found by its name, but for two names that a later
  // grammar lists as an extension.
  for (const Grammar &grammar : all) {
    const std::string_view found = find_grammar(grammar.name).name;
    if (grammar.name == "ASP") {
      EXPECT_EQ(found, "HTML (ASP)");
    } else if (grammar.name == "TeX") {
      EXPECT_EQ(found, "LaTeX");
    } else {
      EXPECT_EQ(found, grammar.name);
    }
  }
}

// Colours are opaque unless an alpha is given.
constexpr Colour rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                     std::uint8_t alpha = 255) {
  return {red, green, blue, alpha};
}

// The background shared by the usual styles. It is not written in the HTML, but it decides whether
// white space may join the span before it.
constexpr Colour DARK = rgb(0x2b, 0x30, 0x3b);
constexpr Style GREY = {rgb(0xc0, 0xc5, 0xce), DARK};
constexpr Style PURPLE = {rgb(0xb4, 0x8e, 0xad), DARK};

TEST(LineHtml, SpansMergeForEqualStylesAndForWhiteSpaceOnTheSameBackground) {
  // Its background differs from DARK, so even a lone space in this style must open its own span.
  const Style on_grey = {rgb(0x2b, 0x30, 0x3b), rgb(0xbf, 0x61, 0x6a)};
  // Alpha 48 is 0x30 and adds two digits, "#65737e30"; an opaque colour is written with six.
  const Style translucent = {rgb(0x65, 0x73, 0x7e, 48), DARK};
  // All three flags are set, so the case shows the order in which they are written. The small
  // numbers show that each part of the colour is padded to two digits: "#010203".
  const Style flags = {rgb(1, 2, 3), DARK, true, true, true};
  const struct {
    std::string_view name;
    std::vector<StyledPiece> pieces;
    std::string_view html;
  } cases[] = {
      {"one piece",
       {{GREY, "a < b\n"}},
       R"(<span style="color:#c0c5ce;">a &lt; b)"
       "\n</span>"},
      {"no pieces", {}, ""},
      {"two styles",
       {{PURPLE, "if"}, {GREY, "x"}},
       R"(<span style="color:#b48ead;">if</span><span style="color:#c0c5ce;">x</span>)"},
      {"equal styles join",
       {{GREY, "a"}, {GREY, "b"}},
       R"(<span style="color:#c0c5ce;">ab</span>)"},
      {"spaces join",
       {{PURPLE, "if"}, {GREY, " \t"}, {GREY, "x"}},
       R"(<span style="color:#b48ead;">if 	</span><span style="color:#c0c5ce;">x</span>)"},
      {"no-break space joins",
       {{PURPLE, "if"}, {GREY, "\u00a0\u3000"}},
       "<span style=\"color:#b48ead;\">if\u00a0\u3000</span>"},
      {"empty piece joins",
       {{PURPLE, "if"}, {GREY, ""}},
       R"(<span style="color:#b48ead;">if</span>)"},
      {"spaces on another background",
       {{PURPLE, "if"}, {on_grey, " "}},
       R"(<span style="color:#b48ead;">if</span><span style="color:#2b303b;"> </span>)"},
      {"first piece of spaces opens a span",
       {{GREY, "  "}, {PURPLE, "if"}},
       R"(<span style="color:#c0c5ce;">  </span><span style="color:#b48ead;">if</span>)"},
      {"alpha", {{translucent, "x"}}, R"(<span style="color:#65737e30;">x</span>)"},
      {"flags in order",
       {{flags, "x"}},
       R"(<span style="text-decoration:underline;font-weight:bold;font-style:italic;color:#010203;">x</span>)"},
      {"escapes",
       {{GREY, "&<>\"'é"}},
       R"(<span style="color:#c0c5ce;">&amp;&lt;&gt;&quot;&#39;é</span>)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string html;
    // The function appends, so each case starts from an empty string.
    append_line_html(html, c.pieces);
    EXPECT_EQ(html, c.html);
  }
}

// The text of the coloured HTML, tags removed and entities decoded.
std::string text_of(std::string_view html) {
  // Each entity is decoded once, in a single pass over the HTML, so "&amp;lt;" gives "&lt;" and
  // not "<".
  const std::pair<std::string_view, char> entities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&amp;", '&'}};
  std::string text;
  // The header has no step: a tag moves i past its end, an entity by its own length, and other
  // text by one byte.
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      // Relies on the text being escaped, so that a "<" in the HTML opens a complete tag.
      i = html.find('>', i) + 1;
      continue;
    }
    const auto *entity = std::find_if(std::begin(entities), std::end(entities), [&](const auto &e) {
      return html.substr(i).starts_with(e.first);
    });
    if (entity != std::end(entities)) {
      text.push_back(entity->second);
      i += entity->first.size();
    } else {
      text.push_back(html[i++]);
    }
  }
  return text;
}

// The colour of the span whose text starts with `text`.
std::optional<std::string> colour_before(const std::string &html, std::string_view text) {
  // Looks for the end of a style attribute followed by the text, which must therefore open its
  // span and be given as escaped: "&#39;texte", not "'texte". With no such span the result is
  // empty and equals no colour.
  const std::size_t at = html.find(std::string(";\">").append(text));
  if (at == std::string::npos) {
    return std::nullopt;
  }
  // Searching backwards finds the colour of this very span and not of an earlier one.
  const std::size_t colour = html.rfind("color:", at);
  // Skips the 6 characters of "color:" and stops before the semicolon: in "color:#b48ead;" that
  // leaves "#b48ead".
  return html.substr(colour + 6, at - colour - 6);
}

class Highlighting : public ::testing::Test {
protected:
  static void SetUpTestSuite() { highlighter_ = new Highlighter(); }
  static void TearDownTestSuite() {
    delete highlighter_;
    highlighter_ = nullptr;
  }

  // Gives each call its own string, since the highlighter appends to the one it receives.
  static std::string highlight(std::string_view language, std::string_view code) {
    std::string html;
    highlighter_->highlight(language, code, html);
    return html;
  }

  static Highlighter *highlighter_;
};

Highlighter *Highlighting::highlighter_ = nullptr;

TEST_F(Highlighting, EveryGrammarOfTheTableLoadsQuietly) {
  // Mixes calls, strings, a tag and several comment forms, so that many grammars have something to
  // recognise.
  const std::string code = "x = f(1) <a href=\"b\"> 'c' # d\n/* e */ -- f\n";
  ::testing::internal::CaptureStderr();
  for (const Grammar &grammar : grammars()) {
    // A grammar with an empty definition has none in the library either, yet its code must still
    // come out whole.
    EXPECT_EQ(highlighter_->has_definition(grammar), !grammar.definition.empty()) << grammar.name;
    EXPECT_EQ(text_of(highlight(grammar.name, code)), code) << grammar.name;
  }
  // The library's warnings would land among the build's own messages.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A grammar file of the user's own would replace the library's Python, and
// colour everything as an alert.
constexpr std::string_view USER_PYTHON = R"(<?xml version="1.0" encoding="UTF-8"?>
<language name="Python" version="999" kateversion="5.0" section="Scripts" extensions="*.py">
  <highlighting>
    <contexts><context name="Normal" attribute="Alert" lineEndContext="#stay"/></contexts>
    <itemDatas><itemData name="Alert" defStyleNum="dsAlert"/></itemDatas>
  </highlighting>
</language>
)";

TEST_F(Highlighting, GrammarFilesOfTheUserChangeNothing) {
  const orlume::testing::TempDir data;
  // Where the syntax library looks for a user's own grammars under a data folder.
  const std::filesystem::path syntax = data.path() / "org.kde.syntax-highlighting" / "syntax";
  std::filesystem::create_directories(syntax);
  orlume::testing::write_file(syntax / "python.xml", std::string(USER_PYTHON));
  // NOLINTBEGIN(concurrency-mt-unsafe): the tests run on one thread
  std::optional<std::string> saved[2];
  // Both variables are pointed at the folder, as the library may search the user's data folder and
  // the system ones.
  const char *names[2] = {"XDG_DATA_HOME", "XDG_DATA_DIRS"};
  for (int i = 0; i < 2; ++i) {
    if (const char *value = std::getenv(names[i])) {
      // Copied into a string, because a later setenv may invalidate the pointer that getenv gave.
      // A variable that was not set stays empty here and is unset again at the end.
      saved[i] = value;
    }
    (void)::setenv(names[i], data.path().c_str(), 1);
  }
  std::string html;
  {
    // Must be created while the variables point at the folder; the shared highlighter was made
    // before they changed.
    Highlighter fresh;
    fresh.highlight("python", "# note\n", html);
  }
  // The highlighter puts the user's values back.
  EXPECT_EQ(std::getenv("XDG_DATA_HOME"), data.path().native());
  // The environment belongs to the whole process, so later tests would see the changed values.
  for (int i = 0; i < 2; ++i) {
    if (saved[i]) {
      (void)::setenv(names[i], saved[i]->c_str(), 1);
    } else {
      (void)::unsetenv(names[i]);
    }
  }
  // NOLINTEND(concurrency-mt-unsafe)
  EXPECT_EQ(html, highlight("python", "# note\n"));
  // Equality with the shared highlighter would also hold if both were wrong, so the comment colour
  // is checked on its own.
  EXPECT_EQ(colour_before(html, "# note"), "#65737e") << html;
}

TEST_F(Highlighting, PlainTextIsOneSpanPerLine) {
  EXPECT_EQ(highlight("", "a < b\n"), "<span style=\"color:#c0c5ce;\">a &lt; b\n</span>");
  // An empty line still gets a span, holding its line feed alone, and a last line without a line
  // feed gains none. Empty code gives no span at all.
  EXPECT_EQ(highlight("toml", "x = 1\n\nfin"), "<span style=\"color:#c0c5ce;\">x = 1\n</span>"
                                               "<span style=\"color:#c0c5ce;\">\n</span>"
                                               "<span style=\"color:#c0c5ce;\">fin</span>");
  EXPECT_EQ(highlight("txt", ""), "");
}

// Each case names a piece that opens a span, in escaped form, and the colour expected for it.
TEST_F(Highlighting, GrammarsGiveTheThemeColours) {
  const struct {
    std::string_view language;
    std::string_view code;
    std::string_view piece;
    std::string_view colour;
  } cases[] = {
      {"python", "# note\nx = 1\n", "# note", "#65737e"},
      {"python", "if x:\n    pass\n", "if", "#b48ead"},
      {"python", "s = 'texte'\n", "&#39;texte", "#a3be8c"},
      {"python", "n = 42\n", "42", "#d08770"},
      {"cpp", "int main() {}\n", "int", "#ebcb8b"},
      {"c", "/* début\nsuite */ int x;\n", "suite */", "#65737e"}, // the state carries over
      {"rust", "fn main() { let x = 1; }\n", "fn", "#b48ead"},
      {"bash", "echo \"$HOME\"\n", "$HOME", "#bf616a"},
      {"diff", "-ancien\n+nouveau\n", "-ancien", "#bf616a"},
      {"diff", "-ancien\n+nouveau\n", "+nouveau", "#a3be8c"},
      {"md", "# Titre\n", "# Titre", "#8fa1b3"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.language) + ": " + std::string(c.code));
    const std::string html = highlight(c.language, c.code);
    EXPECT_EQ(colour_before(html, c.piece), c.colour) << html;
    // Besides the colour, the text must come back unchanged once the markup is removed.
    EXPECT_EQ(text_of(html), c.code);
  }
  // Markdown emphasis is the theme's italic markup, bold its bold markup.
  const std::string markdown = highlight("markdown", "*un* **deux**\n");
  // The asterisks stay in the text and take the style of the words they surround.
  EXPECT_NE(markdown.find("font-style:italic;color:#b48ead;\">*un*"), std::string::npos)
      << markdown;
  EXPECT_NE(markdown.find("font-weight:bold;color:#ebcb8b;\">**deux**"), std::string::npos)
      << markdown;
}

TEST_F(Highlighting, NothingCarriesOverFromOneBlockToTheNext) {
  // Leaves a comment open at the end of the block. If that state lasted, "int" in the next block
  // would take the comment colour.
  const std::string first = highlight("c", "/* jamais fermé\n");
  const std::string second = highlight("c", "int x;\n");
  EXPECT_EQ(colour_before(second, "int"), "#ebcb8b") << second;
  // The keyword colour is absent from the first block, so it is the new block's own state that
  // brings it in the second.
  EXPECT_EQ(first.find("#ebcb8b"), std::string::npos);
}

TEST_F(Highlighting, EveryLineKeepsItsTextAndItsLineFeedInsideTheLastSpan) {
  // One string with the 256 byte values in order, among them the null byte, a line feed and bytes
  // that are not valid UTF-8.
  std::string junk;
  for (int byte = 0; byte < 256; ++byte) {
    junk.push_back(static_cast<char>(byte));
  }
  // "é" takes two bytes and one UTF-16 unit, "😀" four bytes and two units, so positions counted in
  // units do not match those in bytes. The third sample has bytes that are not UTF-8, including an
  // encoded surrogate, and the last one nests a thousand brackets.
  const std::string samples[] = {
      "def f():\n    return \"é😀\" # 😀 fin\n",
      "int main() { return u8\"\xF0\x9F\x98\x80\"[0]; }",
      "x = '\xC3' + \"\xFF\xFE\" # octets invalides\n\xED\xA0\x80\n",
      junk,
      std::string(1000, '(') + "\n" + std::string(1000, '"'),
  };
  // Twelve languages with five samples each; "unknown" takes the path of plain text.
  for (const std::string_view language : {"python", "cpp", "html", "bash", "markdown", "json",
                                          "yaml", "sql", "diff", "perl", "ruby", "unknown"}) {
    for (const std::string &code : samples) {
      SCOPED_TRACE(language);
      const std::string html = highlight(language, code);
      // Compared byte for byte, so invalid bytes must come through as they were and not as
      // replacement characters.
      EXPECT_EQ(text_of(html), code);
      // A line feed is never the first thing after a closing tag.
      EXPECT_EQ(html.find("</span>\n"), std::string::npos);
    }
  }
}

TEST_F(Highlighting, AHundredThousandLinesAreHighlightedWhole) {
  // Repeats one line that closes its string and its comment, so each line starts from the same
  // state.
  const auto lines = [](int count) {
    std::string code;
    for (int i = 0; i < count; ++i) {
      code.append("x = f(\"chaîne\", 42) # commentaire\n");
    }
    return code;
  };
  const std::string big = lines(100000);
  const std::string html = highlight("python", big);
  EXPECT_EQ(text_of(html), big);
  // Each line gives the same spans, wherever it stands.
  const std::string one = highlight("python", lines(1));
  // Comparing sizes is enough, since the text has just been checked: an extra or a missing span on
  // one line would change the total.
  EXPECT_EQ(html.size(), one.size() * 100000);
}

} // namespace
} // namespace orlume
