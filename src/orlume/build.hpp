// orlume blog: the static site from the notes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "orlume/error.hpp"

namespace orlume {

// Regenerates the site in `output_dir` from the notes below `notes_root` and
// the images of `images_dir`, printing a "Building: " line per note on `out`.
// The first failure ends the build; what was written before it stays.
[[nodiscard]] Outcome build_site(const std::filesystem::path &notes_root,
                                 const std::filesystem::path &output_dir,
                                 const std::filesystem::path &images_dir,
                                 std::string_view site_owner, std::FILE *out);

} // namespace orlume
