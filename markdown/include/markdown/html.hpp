// The HTML writer: pulls events from any EventSource and writes HTML.
//
// Block elements start on a line of their own ("block opener": a line feed is
// written first when the output does not end with one). The forms:
//   Paragraph        <p>…</p>\n            Heading      <hN>…</hN>\n
//   BlockQuote       <blockquote>\n…</blockquote>\n, with
//                    class="markdown-alert-note" (tip, important, ...) for alerts;
//                    a callout <div class="callout callout-FAMILY">\n<p
//                    class="callout-title">TITLE</p>\n…</div>\n, one that folds
//                    <details class="callout callout-FAMILY"[ open]>\n<summary
//                    class="callout-title">TITLE</summary>\n…</details>\n
//   Block ids        id="ID" on <p>, <li>, <blockquote> or the callout
//   CodeBlock        <pre><code>…</code></pre>\n, fenced with an info string:
//                    <pre><code class="language-FIRST-WORD">
//   List             <ul>\n…</ul>\n, <ol>\n, or <ol start="N">\n when N != 1
//   Item             <li>…</li>\n          TaskListMarker  <input disabled="" type="checkbox"/>\n
//   DefinitionList   <dl>\n…</dl>\n with <dt>…</dt>\n and <dd>…</dd>\n
//   Table            <table><thead><tr><th>…</th></tr></thead><tbody>\n
//                    <tr><td>…</td></tr>\n</tbody></table>\n,
//                    cells with style="text-align: left|center|right" when aligned
//   Emphasis <em>, Strong <strong>, Strikethrough <del>, Superscript <sup>, Subscript <sub>,
//   Highlight <mark>
//   Link             <a href="DEST" title="TITLE">…</a> ("mailto:" before an e-mail)
//   Image            <img src="DEST" alt="TEXT" title="TITLE" />
//   Code             <code>…</code>
//   InlineMath       <span class="math math-inline">…</span> (DisplayMath: math-display)
//   Html, InlineHtml written unchanged; MetadataBlock writes nothing
//   FootnoteReference <sup class="footnote-reference"><a href="#L">N</a></sup>,
//                    N counted from 1 in order of first use (by a
//                    reference or a definition)
//   FootnoteDefinition <div class="footnote-definition" id="L"><sup
//                    class="footnote-definition-label">N</sup>…</div>\n
//   SoftBreak \n, HardBreak <br />\n, Rule <hr />\n
//
// Escaping: text in body form (& < >), titles, alt texts and math in
// attribute form (also " and '), destinations in href form (percent-encoded).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "markdown/detail/html_buffer.hpp"
#include "markdown/event.hpp"
#include "markdown/parser.hpp"

namespace markdown {

// "&" "<" ">" escaped.
void escape_body(std::string &out, std::string_view text);
// As body, and '"' as "&quot;", "'" as "&#39;".
void escape_attribute(std::string &out, std::string_view text);
// Letters, digits and !#$%()*+,-./:;=?@^_~ kept; "&" as "&amp;", "'" as
// "&#x27;"; every other byte as %XX.
void escape_href(std::string &out, std::string_view text);

// The writer's state for one document. What it writes reaches `out` a few
// kilobytes at a time; flush() hands over the rest (write_all does at its
// end), so a caller that takes the text of `out` as it grows calls flush()
// before taking the last of it.
class HtmlWriter : private detail::HtmlBuffer {
public:
  explicit HtmlWriter(std::string &out);

  // Appends what is written and not yet in `out` to it.
  using HtmlBuffer::flush;

  // Writes one event; an Image start pulls the rest of the image from `source`.
  // Inlined in the caller's loop: a call of its own costs more than it does.
  template <EventSource Source>
  [[gnu::always_inline]] void write(const Event &event, Source &source) {
    // Text, the commonest, by a branch of its own: the switch's jump
    // mispredicts more.
    if (event.kind == EventKind::Text && !in_metadata_) {
      write_text(event.text);
    } else if (event.kind == EventKind::SoftBreak) { // the next commonest
      write_raw("\n");
    } else if (event.kind == EventKind::Start && event.tag.kind() == TagKind::Image) {
      write_image(event.tag, source);
    } else {
      write_event(event);
    }
  }

  // Writes every remaining event of `source`.
  template <EventSource Source> void write_all(Source &source) {
    while (std::optional<Event> event = source.next()) {
      write(*event, source);
    }
    flush();
  }

private:
  template <EventSource Source> [[gnu::noinline]] void write_image(Tag tag, Source &source) {
    // A copy of the tag: pulling the alt text may reuse the place of the event.
    start_image(tag);
    write_alt_text(source);
    finish_image(tag);
  }

  template <EventSource Source> void write_alt_text(Source &source) {
    int depth = 0;
    while (std::optional<Event> event = source.next()) {
      if (event->kind == EventKind::Start) {
        ++depth;
      } else if (event->kind == EventKind::End) {
        if (depth == 0) {
          return;
        }
        --depth;
      } else {
        write_alt_event(*event);
      }
    }
  }

  void write_event(const Event &event);
  [[gnu::noinline]] void write_other_event(const Event &event);
  [[gnu::noinline]] void write_fixed_aside(std::string_view text, bool opens_block);
  void write_alt_event(const Event &event);
  void start_image(const Tag &tag);
  void finish_image(const Tag &tag);
  void start_tag(const Tag &tag);
  void start_callout(const Tag &tag);
  [[gnu::noinline]] void start_link(const Tag &tag);
  [[gnu::noinline]] void finish_link_start(std::string_view rest);
  void end_tag(const Tag &tag);
  void write_body(std::string_view text); // in body form
  [[gnu::noinline]] void write_body_aside(std::string_view text);
  [[gnu::noinline]] void write_text(std::string_view text);
  std::size_t footnote_number(std::string_view label);
  [[gnu::noinline]] void put_body(std::string_view text);
  void put_attribute(std::string_view text);
  void put_href(std::string_view text);

  bool in_metadata_ = false;
  bool in_table_head_ = false;
  std::span<const Alignment> alignments_;
  std::size_t cell_index_ = 0;
  std::map<std::string, std::size_t, std::less<>> footnotes_; // label -> number, by first use
};

// Appends the HTML of every event of `source` to `out`.
template <EventSource Source> void push_html(std::string &out, Source &source) {
  HtmlWriter writer(out);
  writer.write_all(source);
}

// The HTML of a whole document.
std::string to_html(std::string_view markdown_text, Options options);

} // namespace markdown
