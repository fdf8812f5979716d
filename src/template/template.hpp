// Template values and their rendering: plain marker substitution, no escaping.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "core/output_folder.hpp"
#include "core/text_sink.hpp"
#include "types/publication.hpp"

namespace orlume {

// One piece of the site to render: a kind and the texts it owns.
struct Template {
  struct RssItem {
    std::string title;
    std::string link;
    std::string pubdate;
  };
  struct Code {
    std::string content;
  };
  struct Heading {
    std::string text;
    std::string tag_name; // "h1" to "h6"
  };
  struct Tag {
    std::string tag; // with its leading "#"
  };
  struct Image {
    std::string url;
    std::string title; // Markdown, rendered as the caption
    std::string alt;
    std::string size;
  };
  struct Updated {
    std::string updated;
  };
  struct Youtube {
    std::string url;
  };
  struct TocEntry {
    std::string tag_name; // "h" and a level from 0 to 255
    std::string text;
  };
  struct Toc {
    std::vector<TocEntry> headings;
  };
  struct TagPageItem {
    std::string title;
    std::string link;
  };
  struct NoteItem {
    Publication publication; // a copy: the value owns what it renders
  };
  struct Footnote {
    std::string id;
    std::string definition;
  };

  using Kind = std::variant<RssItem, Code, Heading, Tag, Image, Updated, Youtube, Toc, TagPageItem,
                            NoteItem, Footnote>;
  Kind kind;
};

// One entry of the tags page, a `TagPageItem`: `title` linked to the page of
// the note at `note` by the page file's name, next to the tags page
// ("…/Mon voyage.md" gives "Mon voyage.html").
[[nodiscard]] std::string tag_page_item(const std::filesystem::path &note, std::string_view title);

// Every "{{ key }}" of `text` replaced by `value`, left to right; what is
// inserted is not scanned again.
[[nodiscard]] std::string fill(std::string_view text, std::string_view key, std::string_view value);

// `fill` of one key on a text that comes piece by piece, too large to hold:
// what goes in through `take` comes out to `next` with every "{{ key }}"
// replaced by `value`, as filling the whole text would give. Only the end of
// a piece that may open a marker is held back, until `finish`.
class StreamedFill {
public:
  StreamedFill(std::string_view key, std::string_view value, Take next);

  void take(std::string_view text);
  // Passes on what was held back; the text is complete.
  void finish();

private:
  std::string marker_;
  std::string_view value_;
  Take next_;
  std::string held_;
};

// `text` handed to `take` with what `content` gives at each of its
// "{{ content }}" markers, as filling that key would make it.
void fill_content(std::string_view text, const Take &take, const std::function<void()> &content);

// Each "{}" of `format` takes the next value, in order; nothing is escaped.
[[nodiscard]] std::string apply_format(std::string_view format,
                                       std::initializer_list<std::string_view> values);

// The text of one template value. `site_owner` is not used by any kind.
[[nodiscard]] std::string render(const Template &value, std::string_view site_owner);

// The anchor of a heading: its text with every space turned into "-".
[[nodiscard]] std::string anchor_id(std::string_view text);

// The colour of a tag's chip, from 0 to 359.
[[nodiscard]] std::uint32_t tag_hue(std::string_view tag);

} // namespace orlume
