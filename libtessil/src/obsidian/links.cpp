#include "obsidian/links.hpp"

namespace obsidian {

orlume::Outcome check_links(const std::filesystem::path & /*notes_root*/) {
  // The link check arrives with the Markdown parser and the HTTP probe; until
  // then `orlume checkhealth` succeeds without probing anything.
  return {};
}

} // namespace obsidian
