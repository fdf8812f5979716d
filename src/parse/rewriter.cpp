#include "parse/rewriter.hpp"

#include <algorithm>
#include <filesystem>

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

// A link's target as Obsidian shows it: "Note > Titre", "Note > ^bloc", or
// "Titre" in the note itself.
std::string shown_target(std::string_view destination) {
  const WikiTarget target = split_wiki_target(destination);
  if (!target.has_fragment) {
    return std::string(target.note);
  }
  std::string shown(target.note);
  if (!shown.empty()) {
    shown.append(" > ");
  }
  if (!target.block.empty()) {
    shown.push_back('^');
  }
  shown.append(target.block.empty() ? target.heading : target.block);
  return shown;
}

// The text of a line of Markdown without its markup, as a note's text
// shows it: curly quotes, escapes resolved. A callout's title is one.
std::string plain_text(std::string_view markdown_line) {
  std::string text;
  for (const Event &event : markdown::Parser(markdown_line, MARKDOWN_OPTIONS)) {
    if (event.kind == EventKind::Text || event.kind == EventKind::Code) {
      text.append(event.text);
    }
  }
  return text;
}

// The title a callout shows when it has none of its own: its family's name.
std::string_view callout_title(markdown::AlertKind kind) {
  using markdown::AlertKind;
  switch (kind) {
  case AlertKind::None:
  case AlertKind::Note:
    break;
  case AlertKind::Abstract:
    return "Résumé";
  case AlertKind::Info:
    return "Info";
  case AlertKind::Todo:
    return "À faire";
  case AlertKind::Tip:
  case AlertKind::Important:
    return "Astuce";
  case AlertKind::Success:
    return "Succès";
  case AlertKind::Question:
    return "Question";
  case AlertKind::Warning:
  case AlertKind::Caution:
    return "Attention";
  case AlertKind::Failure:
    return "Échec";
  case AlertKind::Danger:
    return "Danger";
  case AlertKind::Bug:
    return "Bogue";
  case AlertKind::Example:
    return "Exemple";
  case AlertKind::Quote:
    return "Citation";
  }
  return "Remarque";
}

} // namespace

// Embeds within embeds go this deep at most; below, a link stands instead.
constexpr std::size_t MAX_EMBED_DEPTH = 4;

std::optional<Event> EmbedSelection::next(markdown::Parser &parser) {
  if (replayed_ < held_.size()) {
    return held_[replayed_++];
  }
  if (state_ == State::Done) {
    return std::nullopt;
  }
  return block_.empty() ? next_in_section(parser) : next_in_block(parser);
}

std::optional<Event> EmbedSelection::next_in_section(markdown::Parser &parser) {
  while (std::optional<Event> event = parser.next()) {
    const bool heading_start =
        event->kind == EventKind::Start && event->tag.kind() == TagKind::Heading;
    if (state_ == State::Inside) {
      if (heading_start && event->tag.level() <= level_) {
        state_ = State::Done;
        return std::nullopt;
      }
      return event;
    }
    if (heading_start) {
      held_.clear();
      held_text_.clear();
    }
    if (held_.empty() && !heading_start) {
      continue;
    }
    held_.push_back(*event);
    if (event->kind == EventKind::Text) {
      held_text_.append(event->text);
    }
    if (event->kind == EventKind::End && event->tag.kind() == TagKind::Heading) {
      if (find_heading({held_text_}, heading_) != nullptr) {
        state_ = State::Inside;
        level_ = event->tag.level();
        replayed_ = 1;
        return held_.front();
      }
      held_.clear();
    }
  }
  return std::nullopt;
}

std::optional<Event> EmbedSelection::next_in_block(markdown::Parser &parser) {
  while (std::optional<Event> event = parser.next()) {
    if (state_ == State::Before) {
      const bool is_list = event->tag.kind() == TagKind::List;
      if (event->kind == EventKind::Start && event->tag.block_id() == block_) {
        state_ = State::Inside;
        if (event->tag.kind() == TagKind::Item && !lists_.empty()) {
          list_of_block_ = lists_.back();
          held_ = {Event::start(*list_of_block_), *event};
          replayed_ = 1;
          return held_.front();
        }
        return event;
      }
      if (is_list && event->kind == EventKind::Start) {
        lists_.push_back(event->tag);
      } else if (is_list && event->kind == EventKind::End && !lists_.empty()) {
        lists_.pop_back();
      }
      continue;
    }
    if (event->kind == EventKind::Start) {
      ++depth_;
    } else if (event->kind == EventKind::End && depth_-- == 0) {
      state_ = State::Done;
      if (list_of_block_) {
        held_ = {Event::end(*list_of_block_)};
        replayed_ = 0;
      }
    }
    return event;
  }
  return std::nullopt;
}

std::optional<Event> NoteRewriter::pull() {
  if (peeked_) {
    return std::exchange(peeked_, std::nullopt);
  }
  return selection_ ? selection_->next(parser_) : parser_.next();
}

std::optional<Event> NoteRewriter::next() {
  std::optional<Event> event = pull();
  if (!event) {
    return std::nullopt;
  }
  if (!hidden_ && event->kind == EventKind::Start && event->tag.kind() == TagKind::Paragraph) {
    // A note embedded at the start of a paragraph is a block of its own.
    peeked_ = pull();
    if (peeked_ && embedded_note(*peeked_) != nullptr) {
      paragraph_held_ = true;
      const Event embed = *std::exchange(peeked_, std::nullopt);
      return rewrite(embed);
    }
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
  if (in_note_embed_) {
    // The embed's own text is its target: none of it shows.
    const bool ends = event.kind == EventKind::End && event.tag.kind() == TagKind::Image;
    return ends ? end_embed() : empty_text();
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
        return raw_html(footnote_html(footnote));
      }
    }
    return event;
  default:
    return event;
  }
}

Event NoteRewriter::rewrite_text(const Event &event) {
  if (event.text == HIDE_MARKER) {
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
  case TagKind::Paragraph:
    in_paragraph_ = true;
    return embedded_ && !tag.block_id().empty() ? Event::start(markdown::Tag(TagKind::Paragraph))
                                                : event;
  case TagKind::Item:
    return embedded_ && !tag.block_id().empty() ? Event::start(markdown::Tag(TagKind::Item))
                                                : event;
  case TagKind::BlockQuote:
    return start_block_quote(event);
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
    return start_image(event);
  default:
    return event;
  }
}

// A callout gets its title, the French name of its kind when it has none.
Event NoteRewriter::start_block_quote(const Event &event) {
  const markdown::Tag &tag = event.tag;
  if (tag.callout() == markdown::Callout::None) {
    return embedded_ && !tag.block_id().empty()
               ? Event::start(markdown::Tag::block_quote(tag.alert()))
               : event;
  }
  callout_title_ = tag.callout_title().empty() ? std::string(callout_title(tag.alert()))
                                               : plain_text(tag.callout_title());
  return Event::start(markdown::Tag::block_quote(tag.alert(), tag.callout(), callout_title_,
                                                 embedded_ ? "" : tag.block_id()));
}

// An embed of a note, a sized image, a player or an image with a caption.
Event NoteRewriter::start_image(const Event &event) {
  const markdown::Tag &tag = event.tag;
  const bool wiki = tag.link_type() == LinkType::Wiki || tag.link_type() == LinkType::WikiWithText;
  if (wiki && embedded_note(event) != nullptr) {
    return start_embed(tag);
  }
  if (wiki && (tag.destination().find('#') != std::string_view::npos ||
               std::filesystem::path(tag.destination()).extension().empty())) {
    // A note this build does not have: its name, as text, never a tag.
    in_note_embed_ = true;
    link_text_ = shown_target(tag.destination());
    return Event::of(EventKind::Text, link_text_);
  }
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
    return raw_html(video_html(tag.destination()));
  }
  in_image_ = true;
  image_url_ = tag.destination();
  image_title_ = tag.title();
  return empty_text();
}

std::string NoteRewriter::footnote_html(const Footnote &footnote) {
  std::string html = orlume::footnote_html(footnote.label, footnote.text);
  if (footnote_prefix_.empty()) {
    return html;
  }
  // An embedded note's side notes keep their marks, with ids of their own.
  for (const std::string_view before : {"fnref:", "#sn-", "id=\"sn-"}) {
    const std::string anchor = std::string(before) + footnote.label + "\"";
    if (const std::size_t at = html.find(anchor); at != std::string::npos) {
      html.insert(at + before.size(), footnote_prefix_);
    }
  }
  return html;
}

// The note that a wiki image names, when it is one of the build's.
const LibraryNote *NoteRewriter::embedded_note(const Event &event) {
  const markdown::Tag &tag = event.tag;
  if (event.kind != EventKind::Start || tag.kind() != TagKind::Image ||
      (tag.link_type() != LinkType::Wiki && tag.link_type() != LinkType::WikiWithText) ||
      context_.library == nullptr) {
    return nullptr;
  }
  const WikiTarget target = split_wiki_target(tag.destination());
  return context_.library->find(target.note_or(name_));
}

Event NoteRewriter::start_embed(const markdown::Tag &tag) {
  const WikiTarget target = split_wiki_target(tag.destination());
  const LibraryNote *note = context_.library->find(target.note_or(name_));
  in_note_embed_ = true;
  std::string html = embed_html(*note, target);
  if (paragraph_held_ && !html.starts_with("<div")) {
    paragraph_held_ = false; // a link: the paragraph holds it after all
    html.insert(0, "<p>");
  }
  if (in_paragraph_ && !paragraph_held_ && html.starts_with("<div")) {
    // Within a paragraph's text: the paragraph closes around the block.
    paragraph_split_ = true;
    html.insert(0, "</p>\n");
  }
  return raw_html(std::move(html));
}

Event NoteRewriter::end_embed() {
  in_note_embed_ = false;
  if (std::exchange(paragraph_split_, false)) {
    return raw_html("<p>");
  }
  if (!paragraph_held_) {
    return empty_text();
  }
  paragraph_held_ = false;
  peeked_ = pull();
  if (peeked_ && peeked_->kind == EventKind::End && peeked_->tag.kind() == TagKind::Paragraph) {
    peeked_.reset();
    return Event::of(EventKind::Html, {}); // the writer writes nothing, not even a break
  }
  return raw_html("<p>"); // the rest of the paragraph
}

std::string NoteRewriter::embed_html(const LibraryNote &note, const WikiTarget &target) {
  const std::string name(target.note_or(name_));
  std::vector<std::string> embedding = embedding_;
  if (embedding.empty()) {
    embedding.emplace_back(name_);
  }
  if (std::find(embedding.begin(), embedding.end(), name) != embedding.end() ||
      embedding.size() > MAX_EMBED_DEPTH) {
    // A note within itself would never end: a link to it instead.
    return wiki_link_html(name) + name + "</a>";
  }
  const std::optional<NoteText> text = context_.library->read_text(note);
  if (!text) {
    return wiki_link_html(name) + name + "</a>"; // gone since it was named
  }
  embedding.push_back(name);
  markdown::Parser parser(text->content, MARKDOWN_OPTIONS);
  std::vector<TocEntry> headings; // the page's contents are its own headings
  NoteRewriter inner(parser, context_, text->footnotes, headings, name);
  inner.embedding_ = std::move(embedding);
  if (target.has_fragment) {
    inner.selection_.emplace(target.heading, target.block);
  }
  inner.embeds_ = embeds_;
  inner.embedded_ = true;
  inner.footnote_prefix_ = "e" + std::to_string(++*embeds_) + "-";
  std::string body;
  markdown::HtmlWriter writer(body);
  while (const std::optional<Event> event = inner.next()) {
    writer.write(*event, inner);
  }
  writer.flush();
  if (body.empty()) {
    // The heading or block it names is not there: the note itself, linked.
    return wiki_link_html(name) + name + "</a>";
  }
  return "<div class=\"embed\">\n" + body + "</div>\n";
}

Event NoteRewriter::start_wiki_link(const markdown::Tag &tag) {
  const WikiTarget target = split_wiki_target(tag.destination());
  if (target.has_fragment && tag.link_type() == LinkType::Wiki) {
    // Shown as Obsidian shows it: "Note > Titre", or "Titre" in the note itself.
    replace_link_text_ = true;
    link_text_ = shown_target(tag.destination());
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
    note = context_.library->find(target.note_or(name_));
  }
  if (note == nullptr) {
    // In the note itself the heading is most likely written as it stands.
    return target.note.empty() && target.block.empty() ? anchor_id(target.heading) : "";
  }
  if (!has_part(*note, target)) {
    return "";
  }
  return target.block.empty() ? anchor_id(*find_heading(note->headings, target.heading))
                              : std::string(target.block);
}

Event NoteRewriter::rewrite_end(const Event &event) {
  switch (event.tag.kind()) {
  case TagKind::Paragraph:
    in_paragraph_ = false;
    return event;
  case TagKind::Heading:
    in_heading_ = false;
    headings_.push_back(TocEntry{heading_tag_, heading_text_});
    if (embedded_) {
      return raw_html(embedded_heading_html(heading_tag_, heading_text_));
    }
    return raw_html(heading_html(heading_tag_, heading_text_));
  case TagKind::CodeBlock: {
    std::string coloured;
    context_.highlighter.highlight(code_language_, code_text_, coloured);
    in_code_block_ = false;
    code_text_.clear();
    return raw_html(code_block_html(coloured));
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
  std::string_view alt = image_description_;
  std::string_view size;
  if (const std::size_t bar = alt.find('|'); bar != std::string_view::npos) {
    if (alt.find('|', bar + 1) == std::string_view::npos) {
      size = alt.substr(bar + 1);
    }
    alt = alt.substr(0, bar);
  }
  std::string html = image_title_.empty() ? image_html(image_url_, alt, size)
                                          : figure_html(image_url_, image_title_, alt, size);
  in_image_ = false;
  image_description_.clear();
  return raw_html(std::move(html));
}

std::vector<TocEntry> stream_note(std::string_view content, std::span<const Footnote> footnotes,
                                  const ConvertContext &context, const Take &take,
                                  std::string_view name) {
  // Handed on in pieces of about this size: large enough that writing them
  // costs little, small enough to be nothing beside the note.
  constexpr std::size_t PIECE_SIZE = std::size_t{1} << 16;
  std::vector<TocEntry> headings;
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
