/*
 * Builds the HTML for wiki links, embedded headings and sized images from fixed formats, and tells
 * whether a link's target has a page. The link builders return an opening tag alone, so the caller
 * adds the text and the closing tag.
 */
#include "parse/obsidian.hpp"

#include <charconv>
#include <cstdint>
#include <utility>

#include "template/template.hpp"
#include "types/note_names.hpp"

namespace orlume {
namespace {

constexpr std::string_view WIKI_LINK_FORMAT =
    "<a href=\"{}.html\" class=\"popover-trigger\" title=\"{}\">";
constexpr std::string_view HEADING_LINK_FORMAT =
    "<a href=\"{}.html#{}\" class=\"popover-trigger\" title=\"{}\">";
constexpr std::string_view SAME_PAGE_LINK_FORMAT = "<a href=\"#{}\">";
constexpr std::string_view EMBEDDED_HEADING_FORMAT = "<{}>{}</{}>";
constexpr std::string_view SIZED_EMBED_FORMAT = "<img src={} title={} width={}>";

// An optional sign, then ASCII digits only, within the range of a signed
// 32-bit number.
bool is_int32(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    digits.remove_prefix(1);
  }
  // Refuses a lone sign, and a second one as in "+-5", which would otherwise reach from_chars as
  // "-5".
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  // from_chars takes no "+", and a "-" only as part of the value.
  const std::string_view number = text.front() == '+' ? digits : text;
  std::int32_t value = 0;
  // The digits are already checked, so what can still fail is the range: "2147483647" passes,
  // "2147483648" does not.
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  return error == std::errc() && end == number.data() + number.size();
}

} // namespace

WikiPages::WikiPages(const OutputFolder &output, Written written)
    : output_(&output), written_(std::move(written)) {}

bool WikiPages::exists(std::string_view target) const {
  // Asked first, as a page of this build may not be in the folder yet.
  if (written_(target)) {
    return true;
  }
  return output_->has_file(wiki_page_file(target));
}

std::string wiki_link_html(std::string_view target) {
  return apply_format(WIKI_LINK_FORMAT, {target, ""});
}

std::string heading_link_html(std::string_view note, std::string_view id) {
  std::string fragment;
  // The id a"b&c becomes a%22b&amp;c; other characters pass unchanged.
  for (const char c : id) {
    if (c == '"') {
      fragment.append("%22");
    } else if (c == '&') {
      fragment.append("&amp;");
    } else {
      fragment.push_back(c);
    }
  }
  // Tested before the empty id, so a link within the page stays there: with both empty it is "#",
  // not a link to a page without a name.
  if (note.empty()) {
    return apply_format(SAME_PAGE_LINK_FORMAT, {fragment});
  }
  if (fragment.empty()) {
    return wiki_link_html(note);
  }
  return apply_format(HEADING_LINK_FORMAT, {note, fragment, ""});
}

std::string embedded_heading_html(std::string_view tag_name, std::string_view text) {
  return apply_format(EMBEDDED_HEADING_FORMAT, {tag_name, text, tag_name});
}

std::string sized_embed_html(std::string_view target, std::string_view size) {
  if (!is_int32(size)) {
    return {};
  }
  return apply_format(SIZED_EMBED_FORMAT, {target, target, size});
}

} // namespace orlume
