// The inline links of the notes, for the link check.
#pragma once

#include <compare>
#include <filesystem>
#include <set>
#include <string>

#include <tl/expected.hpp>

#include "core/error.hpp"

namespace obsidian {

// One link to check: the file name of the note that holds it (as text, invalid
// UTF-8 replaced) and its destination exactly as the Markdown parser gives it.
struct NoteLink {
  std::string note;
  std::string url;

  // clang-tidy 14 sees a literal 0 in the defaulted comparison.
  // NOLINTBEGIN(modernize-use-nullptr)
  friend auto operator<=>(const NoteLink &, const NoteLink &) = default;
  // NOLINTEND(modernize-use-nullptr)
};

// Equal entries (same note name, same destination, byte for byte) are one:
// a destination written twice in a note is probed once, and notes of the same
// name in different folders share their entries.
using LinkSet = std::set<NoteLink>;

// The inline links ("[text](destination)") of every note below `notes_root`,
// drafts and pages included. Autolinks, reference links, wiki links, images,
// raw HTML anchors and the front matter give none. Fails on the first note
// that cannot be read, and when the walk itself fails.
[[nodiscard]] tl::expected<LinkSet, orlume::CommandError>
collect_links(const std::filesystem::path &notes_root);

} // namespace obsidian
