// orlume blog: the static site from the notes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

#include <vector>

#include "core/error.hpp"
#include "types/publication.hpp"

namespace orlume {

// Regenerates the site in `output_dir` from the notes below `notes_root` and
// the images of `images_dir`, printing a "Building: " line per note and a
// "Copie image " line per image on `out`; the feed links to `site_url` and the
// page footers name `site_owner`. Warnings (a file that replaces another of
// the same build, an image left out) and the wait for another orlume go to
// `err`. The first failure ends the build; what was written before it stays.
[[nodiscard]] Outcome build_site(const std::filesystem::path &notes_root,
                                 const std::filesystem::path &output_dir,
                                 const std::filesystem::path &images_dir,
                                 std::string_view site_owner, std::string_view site_url,
                                 std::FILE *out, std::FILE *err);

// Newest first: sorted by the raw date text (" 2024-…" after "2024-…", as
// written), then reversed, so that equal texts come in reverse walk order.
void order_listed(std::vector<Publication> &listed);

} // namespace orlume
