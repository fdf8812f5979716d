// orlume blog: the static site from the notes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/file_identity.hpp"
#include "parse/highlight.hpp"
#include "types/publication.hpp"

namespace orlume {

// What a build leaves for the next one in the same process (the preview
// server), so that a note whose file and page have not changed is neither
// read nor converted again. The files written are the same as without it.
struct BuildCache {
  struct Note {
    FileIdentity file;                 // of the note, when it was read
    std::int64_t read_at = 0;          // then, in nanoseconds of the system clock
    std::optional<Publication> listed; // what the index pages need, when listed
    FileIdentity page;                 // of its page, once written
    std::uint64_t generation = 0;      // of the last build that met it
    // The other notes its page shows something of (a heading it links to, a
    // note it embeds), each with its identity then.
    std::vector<std::pair<std::string, FileIdentity>> uses;
  };
  std::unordered_map<std::string, Note> notes; // by the note's path
  std::size_t link_targets = 0;                // the pages wiki links could lead to, hashed
  std::uint64_t generation = 0;
  Highlighter highlighter; // made once: loading its grammars takes time
};

// Regenerates the site in `output_dir` from the notes below `notes_root` and
// the images of `images_dir`, printing a "Building: " line per note and a
// "Copie image " line per image on `out`; the feed links to `site_url` and the
// page footers name `site_owner`. Warnings (a file that replaces another of
// the same build, an image left out) and the wait for another orlume go to
// `err`. The first failure ends the build; what was written before it stays.
// `cache`, when given, is what the last build of the same site left.
[[nodiscard]] Outcome build_site(const std::filesystem::path &notes_root,
                                 const std::filesystem::path &output_dir,
                                 const std::filesystem::path &images_dir,
                                 std::string_view site_owner, std::string_view site_url,
                                 std::FILE *out, std::FILE *err, BuildCache *cache = nullptr);

// Newest first: sorted by the raw date text (" 2024-…" after "2024-…", as
// written), then reversed, so that equal texts come in reverse walk order.
void order_listed(std::vector<Publication> &listed);

} // namespace orlume
