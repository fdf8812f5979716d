/*
 * Turns texts into HTML by putting them into the templates' markers and formats. Headings and the
 * table of contents both derive their anchors through `anchor_id` from the same text, which is
 * what makes the links match. No state is kept between calls.
 */
#include "template/fragments.hpp"

#include <cassert>
#include <charconv>

#include "core/markdown_options.hpp"
#include "markdown/html.hpp"
#include "template/template.hpp"
#include "template/templates.hpp"
#include "types/tags.hpp"

namespace orlume {

namespace {

int heading_level(std::string_view tag_name) {
  int level = 0;
  assert(tag_name.size() > 1 && tag_name.front() == 'h');
  tag_name.remove_prefix(1);
  // "h3" gives 3. With asserts compiled out, a name without a number after its first letter gives
  // 0.
  [[maybe_unused]] const auto result =
      std::from_chars(tag_name.data(), tag_name.data() + tag_name.size(), level);
  assert(result.ec == std::errc{} && result.ptr == tag_name.data() + tag_name.size());
  return level;
}

std::string_view width(std::string_view size) {
  return size.empty() ? std::string_view("100%") : size;
}

} // namespace

std::string heading_html(std::string_view tag_name, std::string_view text) {
  return apply_format(HEADING_FORMAT, {tag_name, anchor_id(text), text, tag_name});
}

std::string code_block_html(std::string_view coloured) {
  return fill(CODE_TEMPLATE, "content", coloured);
}

// The order of the fills matters: a marker inside `url` takes the value of a key filled after it.
std::string image_html(std::string_view url, std::string_view alt, std::string_view size) {
  return fill(fill(fill(IMAGE_TEMPLATE, "url", url), "alt", alt), "size", width(size));
}

std::string figure_html(std::string_view url, std::string_view title, std::string_view alt,
                        std::string_view size) {
  // The caption is converted before it goes in, so the later fills also see its HTML.
  const std::string caption = markdown::to_html(title, MARKDOWN_OPTIONS);
  std::string out = fill(FIGURE_TEMPLATE, "url", url);
  out = fill(out, "title", caption);
  out = fill(out, "alt", alt);
  return fill(out, "size", width(size));
}

std::string video_html(std::string_view url) {
  return fill(YOUTUBE_TEMPLATE, "url", url);
}

std::string footnote_html(std::string_view id, std::string_view definition) {
  return fill(fill(FOOTNOTE_TEMPLATE, "id", id), "definition", definition);
}

std::string tag_chip(std::string_view tag) {
  // The match is exact: a tag that differs only in case still gets a chip.
  if (tag == PAGE_TAG) {
    return "";
  }
  return fill(fill(TAG_TEMPLATE, "tag", tag), "tag-hue", std::to_string(tag_hue(tag)));
}

std::string tag_chips(const std::vector<std::string> &tags) {
  std::string chips;
  for (const std::string &tag : tags) {
    chips.append(tag_chip(tag));
  }
  return chips;
}

std::string toc_html(const std::vector<TocEntry> &headings) {
  std::string out;
  // Below any real level, so a first heading of level 1 or more opens the list.
  int previous = 0;
  for (const auto &[tag_name, text] : headings) {
    const int level = heading_level(tag_name);
    // Levels 2, 4, 3, 3 give "<ul>", "<ul>", "</ul>" and then no list tag.
    if (level < previous) {
      out.append("</ul>");
    } else if (level > previous) {
      out.append("<ul>");
    }
    out.append("<li>");
    out.append(apply_format(TOC_ENTRY_FORMAT, {anchor_id(text), text}));
    out.append("</li>");
    previous = level;
  }
  return out;
}

} // namespace orlume
