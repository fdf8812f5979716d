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

// Pulls events from a parser and hands out exactly one event for each:
// unchanged, replaced by raw HTML, or replaced by the empty text.
class NoteRewriter {
public:
  // `name` is the note's own, as links name it ("" when unknown).
  NoteRewriter(markdown::Parser &parser, const ConvertContext &context,
               std::span<const Footnote> footnotes, std::vector<Template::TocEntry> &headings,
               std::string_view name = {})
      : parser_(parser), context_(context), footnotes_(footnotes), headings_(headings),
        name_(name) {}

  std::optional<markdown::Event> next();

private:
  markdown::Event rewrite(const markdown::Event &event);
  markdown::Event rewrite_text(const markdown::Event &event);
  markdown::Event rewrite_start(const markdown::Event &event);
  markdown::Event rewrite_end(const markdown::Event &event);
  markdown::Event end_image(const markdown::Event &event);
  markdown::Event raw_html(std::string html);
  markdown::Event start_wiki_link(const markdown::Tag &tag);
  std::string fragment_id(const WikiTarget &target);
  bool has_tag(std::string_view text);

  markdown::Parser &parser_;
  const ConvertContext &context_;
  std::span<const Footnote> footnotes_;
  std::vector<Template::TocEntry> &headings_;
  std::string_view name_;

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
  std::vector<std::string_view> found_; // scratch for the tag test
  bool hidden_ = false;
  bool in_heading_ = false;
  bool in_footnote_definition_ = false;
  bool in_code_block_ = false;
  bool in_sized_embed_ = false;
  bool in_image_ = false;
  bool link_dropped_ = false;
  bool replace_link_text_ = false; // the next text run of the link is `link_text_`
};

struct ConvertedNote {
  std::string body;
  std::vector<Template::TocEntry> headings; // in document order
};

// The HTML body of a note and its headings. Never fails.
// `name` is the note's own, as links name it.
[[nodiscard]] ConvertedNote convert_note(std::string_view content,
                                         std::span<const Footnote> footnotes,
                                         const ConvertContext &context, std::string_view name = {});

// The same body handed to `take` piece by piece as it is made, for a note
// too large to hold twice over; returns the headings. Never fails.
std::vector<Template::TocEntry> stream_note(std::string_view content,
                                            std::span<const Footnote> footnotes,
                                            const ConvertContext &context, const Take &take,
                                            std::string_view name = {});

} // namespace orlume
