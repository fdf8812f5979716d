#include "parse/missing_links.hpp"

#include <algorithm>
#include <filesystem>

#include "core/markdown_options.hpp"
#include "markdown/parser.hpp"

namespace orlume {
namespace {

using markdown::LinkType;
using markdown::TagKind;

// The line of `part`: where it lies in `content` when it is a piece of it
// (a wiki target is), else where it is first written.
std::size_t line_of(std::string_view content, std::string_view part) {
  std::size_t at = content.find(part);
  if (!part.empty() && part.data() >= content.data() &&
      part.data() + part.size() <= content.data() + content.size()) {
    at = static_cast<std::size_t>(part.data() - content.data());
  }
  if (at == std::string_view::npos) {
    return 0;
  }
  return static_cast<std::size_t>(std::count(content.begin(), content.begin() + at, '\n')) + 1;
}

// An image named by the site's own files, not by an address elsewhere.
bool is_local(std::string_view destination) {
  const std::size_t colon = destination.find(':');
  return !destination.empty() && !destination.starts_with("//") &&
         (colon == std::string_view::npos || destination.find('/') < colon) &&
         destination.find("youtube") == std::string_view::npos;
}

} // namespace

std::vector<MissingLink>
find_missing_links(std::string_view content, const std::function<bool(std::string_view)> &has_page,
                   const std::function<bool(std::string_view)> &has_file,
                   const std::function<bool(const WikiTarget &)> &has_part) {
  std::vector<MissingLink> missing;
  markdown::Parser parser(content, MARKDOWN_OPTIONS);
  while (const std::optional<markdown::Event> event = parser.next()) {
    if (event->kind != markdown::EventKind::Start) {
      continue;
    }
    const markdown::Tag &tag = event->tag;
    const std::string_view target = tag.destination(); // empty but for links and images
    const bool wiki =
        tag.link_type() == LinkType::Wiki || tag.link_type() == LinkType::WikiWithText;
    const WikiTarget names = split_wiki_target(target);
    // An embed names a note when it has a "#" or no extension, or when a
    // note has that name.
    const bool of_note = tag.kind() == TagKind::Link ||
                         (!names.note.empty() && has_page(names.note)) || names.has_fragment ||
                         std::filesystem::path(target).extension().empty();
    const std::string bang = tag.kind() == TagKind::Image ? "!" : "";
    if (wiki && of_note) {
      const bool there = names.note.empty() || has_page(names.note);
      if (!there || (names.has_fragment && !has_part(names))) {
        missing.push_back({line_of(content, target), bang + "[[" + std::string(target) + "]]"});
      }
    } else if (tag.kind() == TagKind::Image && wiki && !has_file(target)) {
      missing.push_back({line_of(content, target), "![[" + std::string(target) + "]]"});
    } else if (tag.kind() == TagKind::Image && tag.link_type() == LinkType::Inline &&
               is_local(target) && !has_file(target.starts_with('/') ? target.substr(1) : target)) {
      missing.push_back({line_of(content, target), "![](" + std::string(target) + ")"});
    }
  }
  return missing;
}

} // namespace orlume
