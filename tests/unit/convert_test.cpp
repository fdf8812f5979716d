/*
 * Checks the HTML and the headings that a Markdown note gives, mostly through tables of a note and
 * its expected body. A fixture builds a real output folder and two contexts over the same tools:
 * one without a note library, the other with a library that reads from a map the test fills. Tests
 * of heading links and embeds fill that map and add the paths before they convert. Streaming is
 * compared with whole conversion, random notes exercise the nesting, and the link check and the
 * library are also tested without the fixture.
 */
#include "parse/rewriter.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "parse/missing_links.hpp"
#include "process.hpp"

namespace orlume {
namespace {

using orlume::testing::TempDir;

// A build's shared tools, with an output folder that holds the page
// "Mon billet.html", a pipe "Tube.html" and a link "Lien.html" to a page
// outside it, "Dehors.html", and a build that writes "Plus loin.html".
class Conversion : public ::testing::Test {
protected:
  // Runs once before the first test of the suite, and its counterpart once after the last, so the
  // tests share one highlighter.
  static void SetUpTestSuite() { highlighter_ = new Highlighter(); }
  static void TearDownTestSuite() {
    delete highlighter_;
    highlighter_ = nullptr;
  }

  // The members are ready before this body runs, so output_ is opened before these files exist: a
  // page must be found when it is looked up, not in a listing taken on opening. Opening the pipe
  // for reading would block without a writer, so a look-up that opened files would hang.
  Conversion() {
    orlume::testing::write_file(site_ / "Mon billet.html", "");
    orlume::testing::write_file(dir_.path() / "Dehors.html", "");
    std::filesystem::create_symlink(dir_.path() / "Dehors.html", site_ / "Lien.html");
    EXPECT_EQ(::mkfifo((site_ / "Tube.html").c_str(), 0600), 0);
  }

  // Converts without a note library; tests that need one call convert_note with with_library_.
  ConvertedNote convert(std::string_view note, std::span<const Footnote> footnotes = {}) {
    return convert_note(note, footnotes, context_);
  }

  static Highlighter *highlighter_; // costly to create: one for all the tests
  TempDir dir_;
  // The order of the members from here on matters: the folder path needs dir_, output_ needs the
  // path, pages_ needs output_, and the contexts need what stands above them.
  std::filesystem::path site_ = dir_.path() / "site";
  OutputFolder output_ = OutputFolder::open(site_).value();
  const TagFinder tags_;
  // The predicate stands for pages the build has yet to write. It compares the whole name, so
  // "Archives/Plus loin" is refused.
  const WikiPages pages_{output_, [](std::string_view name) { return name == "Plus loin"; }};
  const ConvertContext context_{tags_, pages_, *highlighter_};
  // The notes that links and embeds name, by path.
  std::map<std::string, std::string> notes_;
  // The reader looks in notes_ at the time of the call, which lets a test fill the map after the
  // fixture is built. An absent path gives nullopt.
  NoteLibrary library_{tags_, [this](const std::string &path) -> std::optional<std::string> {
                         const auto found = notes_.find(path);
                         return found == notes_.end() ? std::nullopt
                                                      : std::optional<std::string>(found->second);
                       }};
  const ConvertContext with_library_{tags_, pages_, *highlighter_, &library_};
};

Highlighter *Conversion::highlighter_ = nullptr;

struct ConvertCase {
  std::string_view note;
  std::vector<Footnote> footnotes;
  std::string_view body;
  std::vector<std::pair<std::string, std::string>> headings; // (tag name, text)
};

// Reduces the headings to pairs, which compare and print directly in an expectation.
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<TocEntry> &headings) {
  std::vector<std::pair<std::string, std::string>> result;
  result.reserve(headings.size());
  for (const TocEntry &heading : headings) {
    result.emplace_back(heading.tag_name, heading.text);
  }
  return result;
}

// Each case is converted whole and then streamed, and both ways must give the same body and
// headings.
TEST_F(Conversion, BodiesAndHeadings) {
  // A text run that holds a tag is dropped as a whole: "Voir #linux pour plus" leaves an empty
  // paragraph, while "Voir **ceci** #linux" keeps what precedes the last run. A heading is written
  // once its text is complete, so inner emphasis tags come out empty before it. Repeated headings
  // share one id. Note numbers go by label, in order of first reference: x, x, y gives 1, 1, 2.
  // The hide marker cuts the rest of the note when it stands alone, and is plain text within a
  // sentence. "+++" opens front matter at the top of the note, not further down.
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
    const ConvertedNote note = convert(c.note, c.footnotes);
    EXPECT_EQ(note.body, c.body);
    EXPECT_EQ(pairs(note.headings), c.headings);
    std::string streamed;
    const std::vector<TocEntry> headings = stream_note(
        c.note, c.footnotes, context_, [&](std::string_view piece) { streamed.append(piece); });
    EXPECT_EQ(streamed, c.body);
    EXPECT_EQ(pairs(headings), c.headings);
  }
}

// A body far larger than one piece comes in several, which make the body
// that the conversion gives whole.
TEST_F(Conversion, StreamedBodyIsTheWholeBody) {
  std::string note;
  // Every hundredth section also gets a code block, twenty in all, so highlighted code is streamed
  // too.
  for (int n = 0; n < 2000; ++n) {
    note += "## Partie " + std::to_string(n) + "\n\nTexte *un peu* long[^1] et `code` ici.\n\n";
    if (n % 100 == 0) {
      note += "```c\nint x = 1;\n```\n\n";
    }
  }
  const std::vector<Footnote> footnotes{{"1", "Une note."}};
  const ConvertedNote whole = convert(note, footnotes);
  std::string streamed;
  std::size_t pieces = 0;
  const std::vector<TocEntry> headings =
      stream_note(note, footnotes, context_, [&](std::string_view piece) {
        streamed.append(piece);
        ++pieces;
      });
  // Without this check, a stream that gave the body in one piece would pass the comparison below.
  EXPECT_GT(pieces, 2U);
  EXPECT_EQ(streamed, whole.body);
  EXPECT_EQ(pairs(headings), pairs(whole.headings));
}

TEST_F(Conversion, FootnoteReferencesBecomeSideNotes) {
  const std::vector<Footnote> footnotes{{"1", "Une note."}};
  const ConvertedNote note = convert("Texte[^1].\n\n[^1]: Une note.\n", footnotes);
  const std::string side_note = footnote_html("1", "Une note.");
  // The reference is replaced by the side note, and the definition leaves an empty paragraph at
  // its place.
  EXPECT_EQ(note.body, "<p>Texte" + side_note + ".</p>\n\n<p></p>\n");
  // The label must match exactly.
  const std::vector<Footnote> other_case{{"n1", "x"}};
  // "n1" does not match "N1", so the reference falls back to a numbered link to its label.
  const ConvertedNote other = convert("Texte[^N1].", other_case);
  EXPECT_EQ(other.body,
            "<p>Texte<sup class=\"footnote-reference\"><a href=\"#N1\">1</a></sup>.</p>\n");
}

// Picks the expected form as the conversion does: a figure when the image has a title, a bare
// image otherwise.
std::string image(std::string_view url, std::string_view title, std::string_view alt,
                  std::string_view size) {
  return title.empty() ? image_html(url, alt, size) : figure_html(url, title, alt, size);
}

TEST_F(Conversion, WikiLinksEmbedsImagesAndVideos) {
  const std::string link = R"(<a href="Mon billet.html" class="popover-trigger" title="">)";
  // A size must fit a signed 32-bit integer and is written as typed: "+0300" stays so, -2147483648
  // passes, and 2147483648 or "300px" makes the embed vanish. In a Markdown image the description
  // gives a size when it has exactly one bar with a number after it; "un|deux|trois" keeps "un"
  // and no size. A YouTube embed address becomes a video, with any description written after it,
  // whereas a youtu.be address stays an image. A wiki link to no page leaves its text.
  const struct {
    std::string_view note;
    std::string body;
  } cases[] = {
      {"[[Mon billet]]", "<p>" + link + "Mon billet</a></p>\n"},
      {"[[Mon billet|ce billet]]", "<p>" + link + "ce billet</a></p>\n"},
      {"[[Plus tard]] ici", "<p>Plus tard ici</p>\n"},
      // Written later by the same build: a link on the first build already.
      {"[[Plus loin]]",
       "<p><a href=\"Plus loin.html\" class=\"popover-trigger\" title=\"\">Plus loin</a></p>\n"},
      {"[[Archives/Plus loin]]", "<p>Archives/Plus loin</p>\n"},
      // Only regular files of the output folder are pages; none is opened.
      {"[[Tube]]", "<p>Tube</p>\n"},
      {"[[../Dehors]]", "<p>../Dehors</p>\n"},
      {"[[Lien]]", "<p>Lien</p>\n"},
      {"[[Plus tard|#linux]]", "<p></p>\n"},
      {"# Voir [[Mon billet]]", link + "</a><h1 id='Voir-Mon-billet'>Voir Mon billet</h1>"},
      {"![[photo.png|300]]", "<p><img src=photo.png title=photo.png width=300></p>\n"},
      {"![[photo.png|+0300]]", "<p><img src=photo.png title=photo.png width=+0300></p>\n"},
      {"![[photo.png|-5]]", "<p><img src=photo.png title=photo.png width=-5></p>\n"},
      {"![[photo.png|-2147483648]]",
       "<p><img src=photo.png title=photo.png width=-2147483648></p>\n"},
      {"![[photo.png|300px]]", "<p></p>\n"},
      {"![[photo.png|2147483648]]", "<p></p>\n"},
      {"![[photo.png|99999999999]]", "<p></p>\n"},
      {"![[photo.png|+-5]]", "<p></p>\n"},
      {"![[mon image.png|300]]", "<p><img src=mon image.png title=mon image.png width=300></p>\n"},
      {"![[photo.png]]", "<p><img src=\"photo.png\" alt=\"photo.png\" /></p>\n"},
      {"![Le port|400](port.jpg 'Vue du port')",
       "<p>" + image("port.jpg", "Vue du port", "Le port", "400") + "</p>\n"},
      {"![Le port](port.jpg)", "<p>" + image("port.jpg", "", "Le port", "") + "</p>\n"},
      {"![un|deux|trois](x.png)", "<p>" + image("x.png", "", "un", "") + "</p>\n"},
      {"![un|](x.png)", "<p>" + image("x.png", "", "un", "") + "</p>\n"},
      {"![a|300](x.png)![b](y.png)",
       "<p>" + image("x.png", "", "a", "300") + image("y.png", "", "b", "") + "</p>\n"},
      {"![#photo](x.png)", "<p>" + image("x.png", "", "#photo", "") + "</p>\n"},
      {"![*Le* port](x.png)", "<p><em></em>" + image("x.png", "", "Le port", "") + "</p>\n"},
      {"![](https://www.youtube.com/embed/abc)",
       "<p>" + video_html("https://www.youtube.com/embed/abc") + "</p>\n"},
      {"![Ma vidéo](https://www.youtube.com/embed/abc)",
       "<p>" + video_html("https://www.youtube.com/embed/abc") + "Ma vidéo</p>\n"},
      {"![](https://youtu.be/abc)", "<p>" + image("https://youtu.be/abc", "", "", "") + "</p>\n"},
      // An image inside a description ends the outer one: it takes the
      // description so far, and the outer end writes nothing.
      {"![a ![b](y.png) c](x.png)", "<p>" + image("y.png", "", "a b", "") + " c</p>\n"},
      {"[[Plus tard|![i](x.png)]]", "<p>" + image("x.png", "", "i", "") + "</p>\n"},
      // Reference images and ordinary links are the writer's.
      {"![a][r]\n\n[r]: r.png", "<p><img src=\"r.png\" alt=\"a\" /></p>\n"},
      {"[a](b.html)", "<p><a href=\"b.html\">a</a></p>\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(convert(c.note).body, c.body);
  }
}

// Matching a heading ignores case and the length of runs of spaces, but the anchor comes from the
// heading as written: "deux mots" finds "Deux  mots" and leads to "#Deux--mots".
TEST_F(Conversion, HeadingLinksLeadToTheHeadingTheirPageGivesAnId) {
  // The first heading holds a tag and is passed over, so the link must settle on the second one.
  notes_["Mon billet.md"] = "+++\ndate = 2024-01-01\n+++\n# L'été #x\n## L'été\n"
                            "## Deux  mots\n\nUn paragraphe. ^bloc-1\n";
  notes_["Ici.md"] = "## Plus bas\n";
  library_.add("Mon billet.md");
  library_.add("Ici.md");
  // The opening stops inside the href, so that a case can put its anchor, or nothing, between the
  // two halves.
  const std::string to = R"(<a href="Mon billet.html)";
  const std::string end = R"(" class="popover-trigger" title="">)";
  // In a chain such as "Plus#Deux mots" the last part is the one sought and shown. When the
  // heading or block is not found, the link leads to the page itself, or to a bare "#" within the
  // same note. A link to a page that does not exist is reduced to its text, with the heading still
  // shown.
  const struct {
    std::string_view note;
    std::string body;
  } cases[] = {
      // The heading's own text, curly apostrophe and all; a heading that
      // holds a tag shows no text and is not the one meant.
      {"[[Mon billet#L'été]]", "<p>" + to + "#L’été" + end + "Mon billet &gt; L'été</a></p>\n"},
      {"[[Mon billet#deux mots|là]]", "<p>" + to + "#Deux--mots" + end + "là</a></p>\n"},
      {"[[Mon billet#Ailleurs]]", "<p>" + to + end + "Mon billet &gt; Ailleurs</a></p>\n"},
      {"[[Mon billet#Plus#Deux mots]]",
       "<p>" + to + "#Deux--mots" + end + "Mon billet &gt; Deux mots</a></p>\n"},
      {"[[Mon billet#^bloc-1]]",
       "<p>" + to + "#bloc-1" + end + "Mon billet &gt; ^bloc-1</a></p>\n"},
      {"[[Mon billet#^autre]]", "<p>" + to + end + "Mon billet &gt; ^autre</a></p>\n"},
      {"[[Mon billet#]]", "<p>" + to + end + "Mon billet#</a></p>\n"},
      {"[[#Plus bas]]", "<p><a href=\"#Plus-bas\">Plus bas</a></p>\n"},
      {"[[#plus  bas|en bas]]", "<p><a href=\"#Plus-bas\">en bas</a></p>\n"},
      {"[[#Nulle part]]", "<p><a href=\"#\">Nulle part</a></p>\n"},
      {"[[Plus tard#Titre]]", "<p>Plus tard &gt; Titre</p>\n"},
      {"# Voir [[Mon billet#L'été]]",
       to + "#L’été" + end + "</a><h1 id='Voir-Mon-billet->-L'été'>Voir Mon billet > L'été</h1>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.note);
    // The last argument names the note being converted: links such as [[#Plus bas]] are looked up
    // in Ici.md.
    EXPECT_EQ(convert_note(c.note, {}, with_library_, "Ici").body, c.body);
  }
  // Several links used each note, yet each is listed once.
  EXPECT_EQ(library_.take_used(), (std::vector<std::string>{"Mon billet.md", "Ici.md"}));
  // Without the notes, a link to a heading of another page leads to the page.
  EXPECT_EQ(convert("[[Mon billet#L'été]]").body,
            "<p>" + to + end + "Mon billet &gt; L'été</a></p>\n");
}

// These forms are rewritten both in the body and in the headings, so each case states the two.
TEST_F(Conversion, CalloutsCommentsHighlightsAndBlockIds) {
  // The family gives the class and the default title: "tldr" becomes abstract, "caution" becomes
  // warning. A "-" gives a folded details element, a "+" an open one, and no sign a plain div. A
  // title loses its emphasis, and the escaped "\#1" is not taken for a tag. The upper-case [!NOTE]
  // keeps the Markdown alert form. An unclosed comment runs to the end of the note, taking the
  // heading "Fin" with it. A block id at the end of a paragraph moves into its id attribute.
  const struct {
    std::string_view note;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headings;
  } cases[] = {
      // A callout without a title shows its family's French name.
      {"> [!tldr]\n> x",
       "<div class=\"callout callout-abstract\">\n<p class=\"callout-title\">Résumé</p>\n"
       "<p>x</p>\n</div>\n",
       {}},
      {"> [!caution]-\n> x",
       "<details class=\"callout callout-warning\">\n<summary "
       "class=\"callout-title\">Attention</summary>\n<p>x</p>\n</details>\n",
       {}},
      {"> [!tip] L'*été* \\#1\n> x",
       "<div class=\"callout callout-tip\">\n<p class=\"callout-title\">L’été "
       "#1</p>\n<p>x</p>\n</div>\n",
       {}},
      {"> [!todo]+ À voir\n> x",
       "<details class=\"callout callout-todo\" open>\n<summary "
       "class=\"callout-title\">À voir</summary>\n<p>x</p>\n</details>\n",
       {}},
      {"> [!NOTE]\n> x",
       "<blockquote class=\"markdown-alert-note\">\n<p>x</p>\n</blockquote>\n",
       {}},
      // A comment leaves neither the page nor the table of contents.
      {"## Titre %%pour moi%%\nTexte %%à revoir%% fini.\n\n%%\n## Caché\n%%",
       "<h2 id='Titre'>Titre</h2>\n<p>Texte  fini.</p>\n",
       {{"h2", "Titre"}}},
      {"Début.\n\n%% jamais fermé\n\n## Fin", "<p>Début.</p>\n", {}},
      {"Un ==mot== surligné. ^id-1", "<p id=\"id-1\">Un <mark>mot</mark> surligné.</p>\n", {}},
      // Nor a caption.
      {"![Le port](port.jpg 'Vue %%à refaire%%du port')",
       "<p>" + figure_html("port.jpg", "Vue du port", "Le port", "") + "</p>\n",
       {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.note);
    const ConvertedNote note = convert(c.note);
    EXPECT_EQ(note.body, c.body);
    std::vector<std::pair<std::string, std::string>> headings;
    for (const TocEntry &entry : note.headings) {
      headings.emplace_back(entry.tag_name, entry.text);
    }
    EXPECT_EQ(headings, c.headings);
  }
}

// Compares embeds of whole notes, of sections and of blocks with the HTML expected inside their
// "embed" div.
TEST_F(Conversion, EmbedsShowTheNoteTheSectionOrTheBlock) {
  notes_["Annexe.md"] = "+++\ndate = 2024-01-01\n+++\n#tag\nIntro[^1].\n\n## Partie\n\nDans la "
                        "partie. ^b1\n\n### Sous-partie\n\nPlus bas.\n\n## Autre\n\nFin.\n\n"
                        "[^1]: Note.\n";
  notes_["Liste.md"] = "1. un\n2. deux ^b2\n";
  // This note embeds itself, so the second level must turn into a link. "Ici" is the page being
  // converted and becomes a link at once.
  notes_["Boucle.md"] = "Avant ![[Boucle]] après.\n";
  notes_["Ici.md"] = "![[Ici]]\n";
  for (const char *name : {"Annexe", "Liste", "Boucle", "Ici"}) {
    library_.add(std::string(name) + ".md");
  }
  // A chain of notes, each embedding the next: four deep at most.
  for (int i = 1; i <= 6; ++i) {
    const std::string name = "N" + std::to_string(i);
    notes_[name + ".md"] = name + " ![[N" + std::to_string(i + 1) + "]]\n";
    library_.add(name + ".md");
  }
  // Built from the outside in: three openings, N4 with its link, then three closings. Each embed
  // closes the paragraph around it and opens another one after it, hence the empty paragraphs on
  // the way out.
  std::string chain;
  for (int i = 1; i <= 3; ++i) {
    chain += "<div class=\"embed\">\n<p>N" + std::to_string(i) + " </p>\n";
  }
  chain += "<div class=\"embed\">\n<p>N4 <a href=\"N5.html\" class=\"popover-trigger\" "
           "title=\"\">N5</a></p>\n</div>\n";
  for (int i = 1; i <= 3; ++i) {
    chain += "<p></p>\n</div>\n";
  }
  const std::string side_note = footnote_html("1", "Note.");
  std::string embedded_note = side_note;
  // Inside an embed the side note's anchors carry a prefix, here "e1-", so "#sn-" becomes
  // "#sn-e1-". This keeps them apart from those of a note with the same label in the page itself.
  for (const std::string_view anchor : {"fnref:", "#sn-", "id=\"sn-"}) {
    embedded_note.insert(embedded_note.find(anchor) + anchor.size(), "e1-");
  }
  // A section runs to the next heading of the same level: "Partie" takes in "Sous-partie" and
  // stops before "Autre". Embedded headings carry no id, and a block id is dropped from the text.
  // A section that is not found gives a link to the page; a note that is not found gives its name
  // and heading, without the label "x".
  const struct {
    std::string_view note;
    std::string body;
  } cases[] = {
      // The whole note but its front matter and tags; its own side notes.
      {"![[Annexe]]", "<div class=\"embed\">\n<p>\nIntro" + embedded_note +
                          ".</p>\n<h2>Partie</h2>\n<p>Dans la "
                          "partie.</p>\n<h3>Sous-partie</h3>\n<p>Plus "
                          "bas.</p>\n<h2>Autre</h2>\n<p>Fin.</p>\n\n<p></p>\n</div>\n"},
      {"![[Annexe#partie]]", "<div class=\"embed\">\n<h2>Partie</h2>\n<p>Dans "
                             "la partie.</p>\n<h3>Sous-partie</h3>\n<p>Plus "
                             "bas.</p>\n</div>\n"},
      {"![[Annexe#^b1]]", "<div class=\"embed\">\n<p>Dans la partie.</p>\n</div>\n"},
      // An item shown alone, in its list: no <li> outside one.
      {"![[Liste#^b2]]", "<div class=\"embed\">\n<ol>\n<li>deux</li>\n</ol>\n</div>\n"},
      // Within a text, the paragraph closes around the embed.
      {"Voir ![[Annexe#^b1]] ici", "<p>Voir </p>\n<div class=\"embed\">\n<p>Dans la "
                                   "partie.</p>\n</div>\n<p> ici</p>\n"},
      // What is not there, or would never end, is a link or a name.
      {"![[Annexe#Absente]]", "<p><a href=\"Annexe.html\" class=\"popover-trigger\" "
                              "title=\"\">Annexe</a></p>\n"},
      {"![[Boucle]]", "<div class=\"embed\">\n<p>Avant <a href=\"Boucle.html\" "
                      "class=\"popover-trigger\" title=\"\">Boucle</a> après.</p>\n</div>\n"},
      {"![[Ici]]", "<p><a href=\"Ici.html\" class=\"popover-trigger\" title=\"\">Ici</a></p>\n"},
      {"![[Nulle part]] et ![[Nulle part#Titre|x]]",
       "<p>Nulle part et Nulle part &gt; Titre</p>\n"},
      {"![[photo.png]]", "<p><img src=\"photo.png\" alt=\"photo.png\" /></p>\n"},
      {"![[N1]]", chain},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(convert_note(c.note, {}, with_library_, "Ici").body, c.body);
  }
}

// Builds the notes by hand and answers for pages and files with lambdas, so neither a folder nor a
// library is involved.
TEST(MissingLinks, HeadingsAndBlocksTheirNoteLacksAreListed) {
  LibraryNote annexe;
  annexe.headings = {"Deux  mots"};
  annexe.block_ids = {"b1"};
  LibraryNote self;
  self.headings = {"Ici"};
  const auto has_page = [](std::string_view note) { return note == "Annexe"; };
  const auto has_file = [](std::string_view name) { return name == "a.png"; };
  // An empty note name means the note that holds the link, as in [[#Ici]].
  const auto part = [&](const WikiTarget &target) {
    return has_part(target.note.empty() ? self : annexe, target);
  };
  // The double space in the heading "Deux  mots" does not hinder the match. An embed is found if
  // it names either a page or a file: "Annexe" and "a.png" pass, "b.png" and "Sans fin" are
  // listed. The label of the last link does not appear in the report.
  const std::string note = "[[Annexe#deux mots]] [[Annexe#Trois]] [[#Ici]] [[#Là]]\n"
                           "![[Annexe#^b1]] ![[Annexe#^b2]] ![[Annexe]] ![[Autre#x]]\n"
                           "![[a.png]] ![[b.png]] ![[Sans fin]] [[Autre|texte]]\n";
  std::vector<std::string> listed;
  for (const MissingLink &link : find_missing_links(note, has_page, has_file, part)) {
    // The line number goes into the string, so the comparison covers the place and the order as
    // well as the text.
    listed.push_back(std::to_string(link.line) + " " + link.text);
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"1 [[Annexe#Trois]]", "1 [[#Là]]",
                                              "2 ![[Annexe#^b2]]", "2 ![[Autre#x]]", "3 ![[b.png]]",
                                              "3 ![[Sans fin]]", "3 [[Autre]]"}));
}

// Each line of code gets its own span, and an empty block gets none. The info string counts as a
// whole: "python linenos" shows its code in the plain colour, while "python" alone is coloured. A
// hide marker inside code does not cut the note, so "suite" still follows.
TEST_F(Conversion, CodeBlocksAreColouredAndKeptAsWritten) {
  const std::string plain = R"(<span style="color:#c0c5ce;">)";
  const struct {
    std::string_view note;
    std::string body;
  } cases[] = {
      {"```\n```", "<pre><code>\n\n</code></pre>\n"},
      {"```\na < b\n```", "<pre><code>\n" + plain + "a &lt; b\n</span>\n</code></pre>\n"},
      {"    indenté\n", "<pre><code>\n" + plain + "indenté\n</span>\n</code></pre>\n"},
      {"```python linenos\nif x:\n```",
       "<pre><code>\n" + plain + "if x:\n</span>\n</code></pre>\n"},
      // Tags, wiki links and the hide marker are text inside code.
      {"```toml\n#linux [[Mon billet]] ![[a.png|3]]\n{HIDE}\n```\n\nsuite",
       "<pre><code>\n" + plain + "#linux [[Mon billet]] ![[a.png|3]]\n</span>" + plain +
           "{HIDE}\n</span>\n</code></pre>\n<p>suite</p>\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(convert(c.note).body, c.body);
  }
  const std::string python = convert("```python\n# note\nif x:\n```").body;
  // Just the openings of the spans are compared: the comment and the keyword must have their own
  // colours, whatever surrounds them.
  EXPECT_NE(python.find(R"(<span style="color:#65737e;"># note)"), std::string::npos) << python;
  EXPECT_NE(python.find(R"(<span style="color:#b48ead;">if)"), std::string::npos) << python;
}

// Counts occurrences that do not overlap. The part must not be empty, since the search would then
// stay at the same place for ever.
std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++n;
  }
  return n;
}

// Notes stitched from the pieces of every form, nested and broken in any
// order: the conversion must hold up (the sanitizer build watches memory) and
// every code block it opens, it closes.
TEST_F(Conversion, RandomMixesOfTheFormsHoldUp) {
  const std::string_view pieces[] = {
      "![",        "](x.png", ")",    "[[",          "]]",    "|",    "300", "Mon billet",
      "Plus loin", "![[",     "'t'",  "```python\n", "```\n", "    ", "\n",  "\n\n",
      "{HIDE}",    "#tag",    "[^1]", "[^1]: n\n",   "*",     "**",   "`",   "youtube",
      "# ",        "> ",      "- ",   "<b>",         "&amp;", "é😀",
  };
  // A fixed seed repeats the same notes from run to run with the same standard library.
  std::mt19937 random(20261220);
  // Both bounds are inclusive, hence the last index and not the size.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  const std::vector<Footnote> footnotes{{"1", "n"}};
  for (int round = 0; round < 20000; ++round) {
    std::string note;
    for (int i = 0; i < 24; ++i) {
      note.append(pieces[pick(random)]);
    }
    // Prints the stitched note if a check fails, which is enough to replay it alone.
    SCOPED_TRACE(note);
    const std::string body = convert(note, footnotes).body;
    // No piece can spell these two strings: the one HTML tag among them is <b>, so each match
    // comes from the conversion itself. The assertion ends the test at the first note that breaks
    // the balance.
    ASSERT_EQ(count(body, "<pre><code>\n"), count(body, "\n</code></pre>\n"));
  }
}

// A name is the last part of the path without its final ".md": "Blog/a.md.md" is known as "a.md".
// The file named just ".md" keeps its name whole. add returns true when the name was already
// taken.
TEST(NoteLibrary, KnowsEachNoteByItsPageNameAndTheLastOfANameWins) {
  std::vector<std::string> read;
  const TagFinder tags;
  // Each read is recorded, and the text returned has the path as its heading, so the headings tell
  // which file a note came from.
  NoteLibrary library(tags, [&read](const std::string &path) -> std::optional<std::string> {
    read.push_back(path);
    return "## " + path + "\n";
  });
  EXPECT_FALSE(library.add("Blog/Voyage/Mon billet.md"));
  EXPECT_FALSE(library.add("Blog/a.md.md"));
  EXPECT_FALSE(library.add("Blog/.md"));
  ASSERT_NE(library.find("Mon billet"), nullptr); // read now, kept until replaced
  // Replaces a note already read: what was kept for the name must go, or the next find would give
  // the old path and headings.
  EXPECT_TRUE(library.add("Blog/Mon billet.md"));

  // Paths are counted, not names: the replaced note keeps its index, so there are four paths for
  // three names.
  EXPECT_EQ(library.size(), 4U);
  EXPECT_EQ(library.path(0), "Blog/Voyage/Mon billet.md");
  EXPECT_EQ(library.path(3), "Blog/Mon billet.md");
  std::vector<std::string> names;
  library.for_each_name([&names](std::string_view name) { names.emplace_back(name); });
  // Sorted so that the test does not depend on the order in which names are visited.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".md", "Mon billet", "a.md"}));
  EXPECT_TRUE(library.has("a.md"));
  EXPECT_FALSE(library.has("a"));
  EXPECT_FALSE(library.has("Voyage/Mon billet"));

  const LibraryNote *note = library.find("Mon billet");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->path, "Blog/Mon billet.md");
  EXPECT_EQ(note->headings, (std::vector<std::string>{"Blog/Mon billet.md"}));
  // Two reads in all: one for each find that met a new note. Adding, listing names and asking
  // whether one exists read nothing.
  EXPECT_EQ(read, (std::vector<std::string>{"Blog/Voyage/Mon billet.md", "Blog/Mon billet.md"}));
  // The note found before its replacement is still reported as used, along with the one that took
  // its name.
  EXPECT_EQ(library.take_used(),
            (std::vector<std::string>{"Blog/Voyage/Mon billet.md", "Blog/Mon billet.md"}));
}

} // namespace
} // namespace orlume
