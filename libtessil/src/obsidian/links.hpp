// orlume checkhealth: the inline links of the notes, probed one by one.
#pragma once

#include <compare>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/error.hpp"
#include "obsidian/probe.hpp"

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

// What tells the outcome of one destination: `probe_link` in the program.
using Prober = std::function<ProbeOutcome(std::string_view destination)>;

// Collects the links, then prints on `out` the separator and, for each link in
// turn, the progress text "\r{k}/{N}" (flushed before the probe) and a report
// line unless it answered 200. Fails only on an unreadable note, before
// anything is printed.
[[nodiscard]] orlume::Outcome check_links(const std::filesystem::path &notes_root,
                                          const Prober &probe, std::FILE *out);

// The same with the program's probe.
[[nodiscard]] orlume::Outcome check_links(const std::filesystem::path &notes_root,
                                          const ProbeSettings &settings, std::FILE *out);

} // namespace obsidian
