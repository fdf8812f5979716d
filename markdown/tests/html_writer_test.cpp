// The HTML writer's forms, fed by the parser or by hand-made event lists (the
// way a filter between parser and writer feeds it).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include <optional>
#include <string>
#include <vector>

#include "markdown/html.hpp"
#include "markdown/parser.hpp"

namespace markdown {
namespace {

class EventList {
public:
  explicit EventList(std::vector<Event> events) : events_(std::move(events)) {}
  std::optional<Event> next() {
    if (at_ == events_.size()) {
      return std::nullopt;
    }
    return events_[at_++];
  }

private:
  std::vector<Event> events_;
  std::size_t at_ = 0;
};
static_assert(EventSource<EventList>);

std::string write(std::vector<Event> events) {
  EventList source(std::move(events));
  std::string out;
  push_html(out, source);
  return out;
}

Event start(TagKind kind) {
  return Event::start(Tag(kind));
}
Event end(TagKind kind) {
  return Event::end(Tag(kind));
}
Event text(std::string_view t) {
  return Event::of(EventKind::Text, t);
}

struct MarkdownCase {
  std::string_view markdown;
  std::string_view html;
};

TEST(HtmlWriter, FormsOfParsedMarkdown) {
  const MarkdownCase cases[] = {
      {"[ici](<Mon billet.html>)", "<p><a href=\"Mon%20billet.html\">ici</a></p>\n"},
      {"a < b & c", "<p>a &lt; b &amp; c</p>\n"},
      {"![a \"b\"](x.png)", "<p><img src=\"x.png\" alt=\"a &quot;b&quot;\" /></p>\n"},
      {"![*a* `b` c\nd](i.png \"t'\")",
       "<p><img src=\"i.png\" alt=\"a b c d\" title=\"t&#39;\" /></p>\n"},
      {"[x](/a?b=1&c=2 \"say \\\"hi\\\" it's\")",
       "<p><a href=\"/a?b=1&amp;c=2\" title=\"say &quot;hi&quot; it&#39;s\">x</a></p>\n"},
      {"[x](</a?b=1&c=[d]>)", "<p><a href=\"/a?b=1&amp;c=%5Bd%5D\">x</a></p>\n"},
      {"<me@example.com>", "<p><a href=\"mailto:me@example.com\">me@example.com</a></p>\n"},
      {"3. a\n4. b", "<ol start=\"3\">\n<li>a</li>\n<li>b</li>\n</ol>\n"},
      {"1. a", "<ol>\n<li>a</li>\n</ol>\n"},
      {"- a\n\n- b", "<ul>\n<li>\n<p>a</p>\n</li>\n<li>\n<p>b</p>\n</li>\n</ul>\n"},
      {"> q\n\n***", "<blockquote>\n<p>q</p>\n</blockquote>\n<hr />\n"},
      {"a  \nb", "<p>a<br />\nb</p>\n"},
      {"```rust extra\nfn\n```", "<pre><code class=\"language-rust\">fn\n</code></pre>\n"},
      {"    <x>", "<pre><code>&lt;x&gt;\n</code></pre>\n"},
  };
  for (const MarkdownCase &c : cases) {
    SCOPED_TRACE(c.markdown);
    EXPECT_EQ(to_html(c.markdown, Options()), c.html);
  }
  // With every extension, as orlume parses: none of these changes.
  for (const MarkdownCase &c : {cases[0], cases[1], cases[2]}) {
    SCOPED_TRACE(c.markdown);
    EXPECT_EQ(to_html(c.markdown, Options::all()), c.html);
  }
}

// An image pulls its alt text from the parser, whose events then take the
// place of the image's own start: its destination and title must outlive that.
TEST(HtmlWriter, ImageAfterALongAltText) {
  std::string markdown = "![";
  std::string alt;
  for (int i = 0; i < 2000; ++i) {
    markdown += "*a* ";
    alt += "a ";
  }
  alt.pop_back();
  markdown += "b](x.png \"t\")";
  EXPECT_EQ(to_html(markdown, Options::all()),
            "<p><img src=\"x.png\" alt=\"" + alt + " b\" title=\"t\" /></p>\n");
}

TEST(HtmlWriter, NulAndInvalidUtf8AreText) {
  EXPECT_EQ(to_html(std::string_view("a\0b", 3), Options()), "<p>a\xEF\xBF\xBD"
                                                             "b</p>\n");
  EXPECT_EQ(to_html("*\xFF*\xC3", Options::all()), "<p><em>\xFF</em>\xC3</p>\n");
  // NUL bytes and carriage returns are looked for together: either may come
  // first, and both are still seen.
  EXPECT_EQ(to_html(std::string_view("a\0\r\n# b\r", 8), Options()),
            "<p>a\xEF\xBF\xBD</p>\n<h1>b</h1>\n");
  EXPECT_EQ(to_html(std::string_view("# a\r\nb\0", 7), Options()),
            "<h1>a</h1>\n<p>b\xEF\xBF\xBD</p>\n");
}

TEST(HtmlWriter, EscapingForms) {
  std::string body;
  escape_body(body, "<a href=\"x\">'&'</a>");
  EXPECT_EQ(body, "&lt;a href=\"x\"&gt;'&amp;'&lt;/a&gt;");
  std::string attribute;
  escape_attribute(attribute, "<\"'&>");
  EXPECT_EQ(attribute, "&lt;&quot;&#39;&amp;&gt;");
  std::string href;
  escape_href(href, "aZ09!#$%()*+,-./:;=?@^_~&' \"<>[\\]{|}`\x7F\x01é");
  EXPECT_EQ(href,
            "aZ09!#$%()*+,-./:;=?@^_~&amp;&#x27;%20%22%3C%3E%5B%5C%5D%7B%7C%7D%60%7F%01%C3%A9");
}

// The escaping reads sixteen bytes at a time and the last sixteen again, and
// a shorter text as its first and last eight or four bytes: a special byte
// must be found at every place of texts of every length around those sizes,
// and never one before the text or twice.
TEST(HtmlWriter, EscapingFindsSpecialsAtEveryPlace) {
  for (std::size_t size = 1; size <= 40; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      // "<" just before the text is readable but no part of it.
      std::string buffer = "<" + std::string(size, 'x');
      buffer[1 + at] = '&';
      const std::string_view text = std::string_view(buffer).substr(1);
      std::string expected(text.substr(0, at));
      expected += "&amp;";
      expected += text.substr(at + 1);
      std::string body;
      escape_body(body, text);
      EXPECT_EQ(body, expected) << "size " << size << ", at " << at;
      std::string attribute;
      escape_attribute(attribute, text);
      EXPECT_EQ(attribute, expected) << "size " << size << ", at " << at;
    }
  }
}

// Destinations are classified sixteen bytes at a time too, the last ones in
// an overlapping look: every byte, anywhere in a long destination, is kept or
// encoded as the short form above says.
TEST(HtmlWriter, HrefFormOfEveryByteInALongDestination) {
  const std::string_view kept = "!#$%()*+,-./:;=?@^_~";
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      kept.find(byte) != std::string_view::npos;
    std::string expected;
    if (keep) {
      expected = std::string(1, byte);
    } else if (byte == '&') {
      expected = "&amp;";
    } else if (byte == '\'') {
      expected = "&#x27;";
    } else {
      static constexpr std::string_view HEX = "0123456789ABCDEF";
      expected = {'%', HEX[static_cast<unsigned>(c) >> 4], HEX[static_cast<unsigned>(c) & 0xF]};
    }
    constexpr std::size_t SIZE = 41;
    for (std::size_t at = 0; at < SIZE; ++at) {
      std::string destination(at, 'a');
      std::string wanted = destination;
      destination += byte;
      wanted += expected;
      destination.append(SIZE - 1 - at, 'z');
      wanted.append(SIZE - 1 - at, 'z');
      std::string href;
      escape_href(href, destination);
      EXPECT_EQ(href, wanted) << "byte " << c << " at " << at;
    }
  }
}

// The writer copies texts and destinations as it looks at them, sixteen
// bytes at once or a short one as two overlapping pieces, and never reads
// past their end: texts and destinations of every length around those
// sizes, with a special byte at every place, ending where a page ends and
// the next one cannot be read, come out as the escaping forms make them.
TEST(HtmlWriter, TextsAndDestinationsEndingAtAnUnreadablePage) {
  const auto page_size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  void *const pages =
      ::mmap(nullptr, 2 * page_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(::mprotect(static_cast<char *>(pages) + page_size, page_size, PROT_NONE), 0);
  char *const page_end = static_cast<char *>(pages) + page_size;
  for (std::size_t size = 1; size <= 40; ++size) {
    for (std::size_t at = 0; at <= size; ++at) { // at == size: none
      for (const char special : {'&', '\''}) {
        char *const begin = page_end - size;
        std::memset(begin, 'x', size);
        if (at < size) {
          begin[at] = special;
        }
        const std::string_view piece(begin, size);
        std::string expected = "<p>";
        escape_body(expected, piece);
        expected += "<a href=\"";
        escape_href(expected, piece);
        expected += "\">";
        escape_body(expected, piece);
        expected += "</a></p>\n";
        EXPECT_EQ(write({start(TagKind::Paragraph), text(piece),
                         Event::start(Tag::link(false, LinkType::Inline, piece)), text(piece),
                         end(TagKind::Link), end(TagKind::Paragraph)}),
                  expected)
            << "size " << size << ", at " << at;
      }
    }
  }
  ::munmap(pages, 2 * page_size);
}

TEST(HtmlWriter, FootnoteReferencesAreNumberedOnFirstUse) {
  const auto reference = [](std::string_view label) {
    return Event::of(EventKind::FootnoteReference, label);
  };
  EXPECT_EQ(write({reference("b\"x"), reference("a"), reference("b\"x")}),
            "<sup class=\"footnote-reference\"><a href=\"#b&quot;x\">1</a></sup>"
            "<sup class=\"footnote-reference\"><a href=\"#a\">2</a></sup>"
            "<sup class=\"footnote-reference\"><a href=\"#b&quot;x\">1</a></sup>");
}

TEST(HtmlWriter, EmptyTextMakesTheNextBlockStartOnANewLine) {
  EXPECT_EQ(write({text(""), start(TagKind::Paragraph), text("x"), end(TagKind::Paragraph)}),
            "\n<p>x</p>\n");
  // A filter's empty text or destination may have no address at all.
  EXPECT_EQ(write({start(TagKind::Paragraph), text({}),
                   Event::start(Tag::link(false, LinkType::Inline, {})), end(TagKind::Link),
                   end(TagKind::Paragraph)}),
            "<p><a href=\"\"></a></p>\n");
  EXPECT_EQ(write({start(TagKind::Paragraph), text("x"), end(TagKind::Paragraph)}), "<p>x</p>\n");
  EXPECT_EQ(write({Event::of(EventKind::Html, "<div>"), Event::of(EventKind::Rule)}),
            "<div>\n<hr />\n");
}

// The writer gathers its output a few kilobytes at a time: texts, escapes
// and tags of every length end up whole and in order wherever the pieces
// fall, texts longer than what is gathered too, and flush() hands over all.
TEST(HtmlWriter, OutputIsWholeWhereverItsPiecesFall) {
  for (std::size_t length = 1; length <= 20000; length += length < 4200 ? 1 : 997) {
    const std::string run(length, 'a');
    std::vector<Event> events{start(TagKind::Paragraph),
                              text(run),
                              text("<&>"),
                              start(TagKind::Strong),
                              text(run),
                              end(TagKind::Strong),
                              end(TagKind::Paragraph),
                              start(TagKind::Paragraph),
                              text("b"),
                              end(TagKind::Paragraph)};
    std::string expected = "<p>";
    expected += run;
    expected += "&lt;&amp;&gt;<strong>";
    expected += run;
    expected += "</strong></p>\n<p>b</p>\n";
    ASSERT_EQ(write(events), expected) << "length " << length;

    // Fed by hand, the way a caller that hands out pieces of `out` does.
    std::string out;
    std::string taken;
    {
      EventList source(events);
      HtmlWriter writer(out);
      while (const std::optional<Event> event = source.next()) {
        writer.write(*event, source);
        taken += out;
        out.clear();
      }
      writer.flush();
    }
    ASSERT_EQ(taken + out, expected) << "length " << length;
  }
}

TEST(HtmlWriter, TableCellsFollowTheColumnAlignments) {
  static constexpr Alignment ALIGNMENTS[] = {Alignment::Left, Alignment::None, Alignment::Right};
  const Tag table = Tag::table(ALIGNMENTS);
  const auto cell = [](std::string_view content) {
    return std::vector<Event>{start(TagKind::TableCell), text(content), end(TagKind::TableCell)};
  };
  std::vector<Event> events{Event::start(table), start(TagKind::TableHead)};
  for (const char *name : {"a", "b", "c"}) {
    const std::vector<Event> c = cell(name);
    events.insert(events.end(), c.begin(), c.end());
  }
  events.push_back(end(TagKind::TableHead));
  events.push_back(start(TagKind::TableRow));
  for (const char *value : {"1", "2"}) {
    const std::vector<Event> c = cell(value);
    events.insert(events.end(), c.begin(), c.end());
  }
  events.push_back(end(TagKind::TableRow));
  events.push_back(Event::end(table));
  EXPECT_EQ(write(events), "<table><thead><tr><th style=\"text-align: left\">a</th><th>b</th>"
                           "<th style=\"text-align: right\">c</th></tr></thead><tbody>\n"
                           "<tr><td style=\"text-align: left\">1</td><td>2</td></tr>\n"
                           "</tbody></table>\n");
}

TEST(HtmlWriter, ExtensionForms) {
  const Tag alert = Tag::block_quote(AlertKind::Warning);
  const Tag metadata = Tag::metadata_block(MetadataBlockKind::Pluses);
  const Tag image = Tag::link(true, LinkType::Inline, "i.png");
  Event checked = Event::of(EventKind::TaskListMarker);
  checked.checked = true;
  EXPECT_EQ(
      write({Event::start(metadata), text("title = x\n"), Event::end(metadata), Event::start(alert),
             start(TagKind::Paragraph), text("w"), end(TagKind::Paragraph), Event::end(alert)}),
      "<blockquote class=\"markdown-alert-warning\">\n<p>w</p>\n</blockquote>\n");
  EXPECT_EQ(
      write({start(TagKind::Item), Event::of(EventKind::TaskListMarker), text("a"),
             end(TagKind::Item), start(TagKind::Item), checked, text("b"), end(TagKind::Item)}),
      "<li><input disabled=\"\" type=\"checkbox\"/>\na</li>\n"
      "<li><input disabled=\"\" type=\"checkbox\" checked=\"\"/>\nb</li>\n");
  EXPECT_EQ(
      write({Event::of(EventKind::InlineMath, "a<\"b\""), Event::of(EventKind::DisplayMath, "x")}),
      "<span class=\"math math-inline\">a&lt;&quot;b&quot;</span>"
      "<span class=\"math math-display\">x</span>");
  EXPECT_EQ(
      write({start(TagKind::Strikethrough), start(TagKind::Superscript), start(TagKind::Subscript),
             end(TagKind::Subscript), end(TagKind::Superscript), end(TagKind::Strikethrough)}),
      "<del><sup><sub></sub></sup></del>");
  // Everything inside an image becomes its alt text.
  EXPECT_EQ(
      write({Event::start(image), text("a"), Event::of(EventKind::SoftBreak),
             Event::of(EventKind::InlineMath, "x"), Event::of(EventKind::FootnoteReference, "n"),
             checked, start(TagKind::Emphasis), Event::of(EventKind::Html, "<b>"),
             end(TagKind::Emphasis), Event::end(image), text("after")}),
      "<img src=\"i.png\" alt=\"a $x$[1][x]\" />after");
}

} // namespace
} // namespace markdown
