#include "obsidian/links.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "core/markdown_options.hpp"
#include "core/utf8.hpp"
#include "markdown/parser.hpp"
#include "obsidian/vault.hpp"

namespace obsidian {
namespace {

void add_inline_links(std::string_view text, const std::string &note, LinkSet &links) {
  markdown::Parser parser(text, orlume::MARKDOWN_OPTIONS);
  for (const markdown::Event &event : parser) {
    if (event.kind == markdown::EventKind::Start && event.tag.kind() == markdown::TagKind::Link &&
        event.tag.link_type() == markdown::LinkType::Inline) {
      links.insert(NoteLink{note, std::string(event.tag.destination())});
    }
  }
}

} // namespace

tl::expected<LinkSet, orlume::CommandError> collect_links(const std::filesystem::path &notes_root) {
  LinkSet links;
  NoteWalk walk = walk_notes(notes_root);
  NoteReader reader(notes_root);
  for (const NoteEntry &entry : walk) {
    const tl::expected<std::optional<std::string>, orlume::IoError> content =
        reader.read_note(entry.path);
    if (!content) {
      return tl::unexpected(content.error());
    }
    if (!*content) {
      continue; // no longer a note file: passed over, as the walk does
    }
    add_inline_links(**content, orlume::to_text_lossy(entry.file_name), links);
  }
  // Notes the walk could not reach (no descriptors left, a failing disk)
  // would be links left unchecked without a word.
  if (walk.error()) {
    return tl::unexpected(*walk.error());
  }
  return links;
}

} // namespace obsidian
