#include "parse/rewriter.hpp"

#include <algorithm>

#include "core/markdown_options.hpp"
#include "markdown/html.hpp"

namespace orlume {
namespace {

using markdown::Event;
using markdown::EventKind;
using markdown::LinkType;
using markdown::TagKind;

// A plain-text event with no characters: the writer writes nothing for it,
// but the output then counts as not ending with a line feed.
Event empty_text() {
  return Event::of(EventKind::Text, {});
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
  context_.tag_finder.find(text, found_);
  return !found_.empty();
}

Event NoteRewriter::rewrite(const Event &event) {
  if (hidden_) {
    return empty_text();
  }
  switch (event.kind) {
  case EventKind::Text:
    return rewrite_text(event);
  case EventKind::Start:
    return rewrite_start(event);
  case EventKind::End:
    return rewrite_end(event);
  case EventKind::FootnoteReference:
    for (const Footnote &footnote : footnotes_) {
      if (footnote.label == event.text) {
        return raw_html(render(Template{Template::Footnote{footnote.label, footnote.text}}, {}));
      }
    }
    return event;
  default:
    return event;
  }
}

Event NoteRewriter::rewrite_text(const Event &event) {
  if (event.text == "{HIDE}") {
    hidden_ = true;
    return empty_text();
  }
  if (in_sized_embed_) {
    return raw_html(sized_embed_html(embed_target_, event.text));
  }
  if (in_image_) {
    image_description_.append(event.text);
    return empty_text();
  }
  if (in_code_block_) {
    code_text_.append(event.text); // shown as written: "#include" is no tag
    return empty_text();
  }
  if (replace_link_text_) {
    replace_link_text_ = false;
    return rewrite_text(Event::of(EventKind::Text, link_text_));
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

Event NoteRewriter::rewrite_start(const Event &event) {
  const markdown::Tag &tag = event.tag;
  const bool wiki = tag.link_type() == LinkType::Wiki || tag.link_type() == LinkType::WikiWithText;
  switch (tag.kind()) {
  case TagKind::Heading:
    in_heading_ = true;
    heading_text_.clear();
    heading_tag_ = "h" + std::to_string(tag.level());
    return empty_text();
  case TagKind::CodeBlock:
    in_code_block_ = true;
    code_language_ = tag.code_block() == markdown::CodeBlockKind::Fenced ? tag.info() : "";
    return empty_text();
  case TagKind::FootnoteDefinition:
    in_footnote_definition_ = true;
    return empty_text();
  case TagKind::Link:
    return wiki ? start_wiki_link(tag) : event;
  case TagKind::Image:
    if (tag.link_type() == LinkType::WikiWithText) {
      in_sized_embed_ = true;
      embed_target_ = tag.destination();
      return empty_text();
    }
    if (tag.link_type() != LinkType::Inline) {
      return event;
    }
    if (tag.destination().find("youtube") != std::string_view::npos) {
      // The description is not caught: it shows after the player.
      return raw_html(render(Template{Template::Youtube{std::string(tag.destination())}}, {}));
    }
    in_image_ = true;
    image_url_ = tag.destination();
    image_title_ = tag.title();
    return empty_text();
  default:
    return event;
  }
}

Event NoteRewriter::start_wiki_link(const markdown::Tag &tag) {
  const WikiTarget target = split_wiki_target(tag.destination());
  if (target.has_fragment && tag.link_type() == LinkType::Wiki) {
    // Shown as Obsidian shows it: "Note > Titre", or "Titre" in the note itself.
    replace_link_text_ = true;
    link_text_.clear();
    if (!target.note.empty()) {
      link_text_.append(target.note).append(" > ");
    }
    link_text_.append(target.block.empty() ? target.heading
                                           : tag.destination().substr(tag.destination().find('^')));
  }
  if (target.has_fragment && target.note.empty()) {
    return raw_html(heading_link_html({}, fragment_id(target)));
  }
  if (!context_.pages.exists(target.note)) {
    link_dropped_ = true;
    return empty_text();
  }
  if (!target.has_fragment) {
    return raw_html(wiki_link_html(target.note));
  }
  return raw_html(heading_link_html(target.note, fragment_id(target)));
}

// The id that the page of `target`'s note gives the heading or block it
// names; empty when that note has none such, or is not known.
std::string NoteRewriter::fragment_id(const WikiTarget &target) {
  const LibraryNote *note = nullptr;
  if (context_.library != nullptr) {
    note = context_.library->find(target.note.empty() ? name_ : target.note);
  }
  if (note == nullptr) {
    // In the note itself the heading is most likely written as it stands.
    return target.note.empty() && target.block.empty() ? anchor_id(target.heading) : "";
  }
  if (!target.block.empty()) {
    const bool has = std::find(note->block_ids.begin(), note->block_ids.end(), target.block) !=
                     note->block_ids.end();
    return has ? std::string(target.block) : "";
  }
  const std::string *heading = find_heading(note->headings, target.heading);
  return heading != nullptr ? anchor_id(*heading) : "";
}

Event NoteRewriter::rewrite_end(const Event &event) {
  switch (event.tag.kind()) {
  case TagKind::Heading:
    in_heading_ = false;
    headings_.push_back(Template::TocEntry{heading_tag_, heading_text_});
    return raw_html(render(Template{Template::Heading{heading_text_, heading_tag_}}, {}));
  case TagKind::CodeBlock: {
    std::string coloured;
    context_.highlighter.highlight(code_language_, code_text_, coloured);
    in_code_block_ = false;
    code_text_.clear();
    return raw_html(render(Template{Template::Code{std::move(coloured)}}, {}));
  }
  case TagKind::FootnoteDefinition:
    in_footnote_definition_ = false;
    return empty_text();
  case TagKind::Link:
    replace_link_text_ = false;
    if (link_dropped_) {
      link_dropped_ = false;
      return empty_text();
    }
    return event;
  case TagKind::Image:
    return end_image(event);
  default:
    return event;
  }
}

Event NoteRewriter::end_image(const Event &event) {
  if (!in_image_) {
    // A sized embed, a video, or an image the writer shows itself: the
    // writer writes nothing for its end.
    in_sized_embed_ = false;
    image_url_.clear();
    image_title_.clear();
    return event;
  }
  // "alt|size": a description with more than one bar has no size.
  Template::Image image{image_url_, image_title_, image_description_, {}};
  if (const std::size_t bar = image_description_.find('|'); bar != std::string::npos) {
    image.alt = image_description_.substr(0, bar);
    if (image_description_.find('|', bar + 1) == std::string::npos) {
      image.size = image_description_.substr(bar + 1);
    }
  }
  in_image_ = false;
  image_description_.clear();
  return raw_html(render(Template{std::move(image)}, {}));
}

std::vector<Template::TocEntry> stream_note(std::string_view content,
                                            std::span<const Footnote> footnotes,
                                            const ConvertContext &context, const Take &take,
                                            std::string_view name) {
  // Handed on in pieces of about this size: large enough that writing them
  // costs little, small enough to be nothing beside the note.
  constexpr std::size_t PIECE_SIZE = std::size_t{1} << 16;
  std::vector<Template::TocEntry> headings;
  markdown::Parser parser(content, MARKDOWN_OPTIONS);
  NoteRewriter rewriter(parser, context, footnotes, headings, name);
  std::string piece;
  markdown::HtmlWriter writer(piece);
  while (const std::optional<Event> event = rewriter.next()) {
    writer.write(*event, rewriter);
    if (piece.size() >= PIECE_SIZE) {
      take(piece);
      piece.clear();
    }
  }
  writer.flush();
  take(piece);
  return headings;
}

ConvertedNote convert_note(std::string_view content, std::span<const Footnote> footnotes,
                           const ConvertContext &context, std::string_view name) {
  ConvertedNote note;
  // Room for the usual growth of text into HTML, so that the body of a huge
  // note is not copied as it grows; memory not yet written costs nothing.
  note.body.reserve(content.size() * 2);
  note.headings = stream_note(
      content, footnotes, context, [&note](std::string_view piece) { note.body.append(piece); },
      name);
  return note;
}

} // namespace orlume
