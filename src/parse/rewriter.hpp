// The rewriting stage between the Markdown parser and the HTML writer: the
// site's own forms for headings, footnotes, tags, the hide marker, links
// between notes, images, videos and coloured code.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "markdown/parser.hpp"
#include "parse/highlight.hpp"
#include "parse/note_library.hpp"
#include "parse/obsidian.hpp"
#include "template/fragments.hpp"
#include "template/template.hpp"
#include "types/publication.hpp"
#include "types/tags.hpp"

namespace orlume {

// What the conversion of every note of one build shares.
struct ConvertContext {
  const TagFinder &tag_finder;
  const WikiPages &pages;
  Highlighter &highlighter;
  // The notes that heading links and embeds name; without it, a heading link
  // leads to its page alone and nothing is embedded.
  NoteLibrary *library = nullptr;
};

// The part of a note that an embed shows: the section under a heading, up
// to the next heading of the same or a higher level, or one block. Reads
// the parser's events and hands out those of that part.
class EmbedSelection {
public:
  EmbedSelection(std::string_view heading, std::string_view block)
      : heading_(heading), block_(block) {}

  std::optional<markdown::Event> next(markdown::Parser &parser);

private:
  std::optional<markdown::Event> next_in_section(markdown::Parser &parser);
  std::optional<markdown::Event> next_in_block(markdown::Parser &parser);

  std::string heading_;
  std::string block_;
  enum class State : std::uint8_t { Before, Inside, Done } state_ = State::Before;
  std::uint8_t level_ = 0;            // of the heading
  int depth_ = 0;                     // of elements open inside the block
  std::vector<markdown::Event> held_; // a heading's events, until its text is known
  std::size_t replayed_ = 0;
  std::string held_text_;
  // The lists open around the place reached: an item shown alone is shown
  // in its list, so that the page holds no <li> outside one.
  std::vector<markdown::Tag> lists_;
  std::optional<markdown::Tag> list_of_block_;
};

// Pulls events from a parser and hands out one event for each: unchanged,
// replaced by raw HTML, or replaced by the empty text. A paragraph that
// opens with an embedded note is the one exception: its start goes with the
// embed, and so does its end when nothing else follows in it.
class NoteRewriter {
public:
  // `name` is the note's own, as links name it ("" when unknown).
  NoteRewriter(markdown::Parser &parser, const ConvertContext &context,
               std::span<const Footnote> footnotes, std::vector<TocEntry> &headings,
               std::string_view name = {})
      : parser_(parser), context_(context), footnotes_(footnotes), headings_(headings),
        name_(name) {}

  std::optional<markdown::Event> next();

private:
  std::optional<markdown::Event> pull();
  const LibraryNote *embedded_note(const markdown::Event &event);
  markdown::Event start_embed(const markdown::Tag &tag);
  markdown::Event end_embed();
  std::string embed_html(const LibraryNote &note, const WikiTarget &target);
  std::string footnote_html(const Footnote &footnote);
  markdown::Event rewrite(const markdown::Event &event);
  markdown::Event rewrite_text(const markdown::Event &event);
  markdown::Event rewrite_start(const markdown::Event &event);
  markdown::Event start_block_quote(const markdown::Event &event);
  markdown::Event start_image(const markdown::Event &event);
  markdown::Event rewrite_end(const markdown::Event &event);
  markdown::Event end_image(const markdown::Event &event);
  markdown::Event raw_html(std::string html);
  markdown::Event start_wiki_link(const markdown::Tag &tag);
  std::string fragment_id(const WikiTarget &target);
  bool has_tag(std::string_view text);

  markdown::Parser &parser_;
  const ConvertContext &context_;
  std::span<const Footnote> footnotes_;
  std::vector<TocEntry> &headings_;
  std::string_view name_;
  // The notes being embedded around this one, itself included, outermost first.
  std::vector<std::string> embedding_;
  std::optional<EmbedSelection> selection_;
  std::optional<markdown::Event> peeked_;
  int own_embeds_ = 0;
  int *embeds_ = &own_embeds_;  // embeds made in the page so far
  std::string footnote_prefix_; // of the ids of this note's side notes in the page

  std::string heading_tag_;
  std::string heading_text_;
  std::string code_language_;
  std::string code_text_;
  std::string embed_target_;
  std::string image_description_;
  std::string image_url_;
  std::string image_title_;
  std::string html_;                    // the last raw HTML handed out
  std::string link_text_;               // shown for a heading link with no text of its own
  std::string callout_title_;           // of the last callout's start
  std::vector<std::string_view> found_; // scratch for the tag test
  bool hidden_ = false;
  bool in_heading_ = false;
  bool in_footnote_definition_ = false;
  bool in_code_block_ = false;
  bool in_sized_embed_ = false;
  bool in_image_ = false;
  bool link_dropped_ = false;
  bool replace_link_text_ = false; // the next text run of the link is `link_text_`
  bool in_note_embed_ = false;
  // An embedded note: its headings and blocks have no ids, which are its
  // own page's and would stand twice in this one.
  bool embedded_ = false;
  bool in_paragraph_ = false;
  bool paragraph_split_ = false; // closed before an embed, to be opened again after it
  bool paragraph_held_ = false;  // the paragraph around an embed is not written yet
};

struct ConvertedNote {
  std::string body;
  std::vector<TocEntry> headings; // in document order
};

// The HTML body of a note and its headings. Never fails.
// `name` is the note's own, as links name it.
[[nodiscard]] ConvertedNote convert_note(std::string_view content,
                                         std::span<const Footnote> footnotes,
                                         const ConvertContext &context, std::string_view name = {});

// The same body handed to `take` piece by piece as it is made, for a note
// too large to hold twice over; returns the headings. Never fails.
std::vector<TocEntry> stream_note(std::string_view content, std::span<const Footnote> footnotes,
                                  const ConvertContext &context, const Take &take,
                                  std::string_view name = {});

} // namespace orlume
