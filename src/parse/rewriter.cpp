#include "parse/rewriter.hpp"

#include "markdown/html.hpp"
#include "parse/markdown_options.hpp"

namespace orlume {
namespace {

using markdown::Event;
using markdown::EventKind;
using markdown::TagKind;

// A plain-text event with no characters: the writer writes nothing for it,
// but the output then counts as not ending with a line feed.
Event empty_text() {
  return Event::of(EventKind::Text, {});
}

bool is(const Event &event, EventKind kind, TagKind tag) {
  return event.kind == kind && event.tag.kind == tag;
}

} // namespace

std::optional<Event> NoteRewriter::next() {
  std::optional<Event> event = parser_.next();
  if (!event) {
    return std::nullopt;
  }
  return rewrite(*event);
}

Event NoteRewriter::raw_html(std::string html) {
  html_ = std::move(html);
  return Event::of(EventKind::Html, html_);
}

bool NoteRewriter::has_tag(std::string_view text) {
  found_.clear();
  tag_finder_.find(text, found_);
  return !found_.empty();
}

Event NoteRewriter::rewrite(const Event &event) {
  if (hidden_) {
    return empty_text();
  }
  if (event.kind == EventKind::Text) {
    return rewrite_text(event);
  }
  if (is(event, EventKind::Start, TagKind::Heading)) {
    in_heading_ = true;
    heading_text_.clear();
    heading_tag_ = "h" + std::to_string(event.tag.level);
    return empty_text();
  }
  if (is(event, EventKind::End, TagKind::Heading)) {
    in_heading_ = false;
    headings_.push_back(Template::TocEntry{heading_tag_, heading_text_});
    return raw_html(render(Template{Template::Heading{heading_text_, heading_tag_}}, {}));
  }
  if (event.kind == EventKind::Start || event.kind == EventKind::End) {
    if (event.tag.kind == TagKind::CodeBlock) {
      in_code_block_ = event.kind == EventKind::Start;
    }
  }
  if (is(event, EventKind::Start, TagKind::FootnoteDefinition)) {
    in_footnote_definition_ = true;
    return empty_text();
  }
  if (is(event, EventKind::End, TagKind::FootnoteDefinition)) {
    in_footnote_definition_ = false;
    return empty_text();
  }
  if (event.kind == EventKind::FootnoteReference) {
    for (const Footnote &footnote : footnotes_) {
      if (footnote.label == event.text) {
        return raw_html(render(Template{Template::Footnote{footnote.label, footnote.text}}, {}));
      }
    }
  }
  // Code blocks, wiki links and images keep the writer's forms for now.
  return event;
}

Event NoteRewriter::rewrite_text(const Event &event) {
  if (event.text == "{HIDE}") {
    hidden_ = true;
    return empty_text();
  }
  if (in_code_block_) {
    return event; // code is shown as written: "#include" is no tag
  }
  if (in_footnote_definition_ || has_tag(event.text)) {
    return empty_text(); // the whole run goes, not only the tag
  }
  if (in_heading_) {
    heading_text_.append(event.text);
    return empty_text();
  }
  return event;
}

ConvertedNote convert_note(std::string_view content, std::span<const Footnote> footnotes,
                           const TagFinder &tag_finder) {
  ConvertedNote note;
  markdown::Parser parser(content, MARKDOWN_OPTIONS);
  NoteRewriter rewriter(parser, tag_finder, footnotes, note.headings);
  markdown::push_html(note.body, rewriter);
  return note;
}

} // namespace orlume
