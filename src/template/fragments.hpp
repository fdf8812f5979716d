// The HTML fragments that a note's conversion and the pages ask for, each
// made from the texts it needs. Nothing is escaped: what goes in is HTML
// already, or is shown as the author wrote it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orlume {

// A heading of a note, for the table of contents of its page.
struct TocEntry {
  std::string tag_name; // "h" and a level from 0 to 255
  std::string text;
};

// A heading of the page, with its text as its anchor ("<h3 id='A-b'>A b</h3>").
[[nodiscard]] std::string heading_html(std::string_view tag_name, std::string_view text);

// A code block around its `coloured` lines, as the highlighter wrote them.
[[nodiscard]] std::string code_block_html(std::string_view coloured);

// An image; `size` is its width, the whole column when empty.
[[nodiscard]] std::string image_html(std::string_view url, std::string_view alt,
                                     std::string_view size);

// The same image in a figure, with `title` (Markdown) as its caption.
[[nodiscard]] std::string figure_html(std::string_view url, std::string_view title,
                                      std::string_view alt, std::string_view size);

// The YouTube player of the video at `url`.
[[nodiscard]] std::string video_html(std::string_view url);

// The mark of footnote `id` and its `definition` (HTML) as a side note.
[[nodiscard]] std::string footnote_html(std::string_view id, std::string_view definition);

// The chip of `tag` (with its "#"), linked to its section of the tags page;
// nothing for "#Page", which marks pages and is not a subject.
[[nodiscard]] std::string tag_chip(std::string_view tag);

// One chip per tag, in order, duplicates kept and "#Page" left out; each
// chip ends with its own line feed.
[[nodiscard]] std::string tag_chips(const std::vector<std::string> &tags);

// The table of contents of `headings`, in document order: one list tag per
// change of level, whatever the jump. The lists opened last are left open,
// since the post template closes one.
[[nodiscard]] std::string toc_html(const std::vector<TocEntry> &headings);

} // namespace orlume
