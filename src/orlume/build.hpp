// orlume blog: the static site from the notes.
#pragma once

#include <filesystem>

#include "orlume/error.hpp"

namespace orlume {

// Regenerates the site in `output_dir` from the notes below `notes_root` and
// the images of `images_dir`.
[[nodiscard]] Outcome build_site(const std::filesystem::path &notes_root,
                                 const std::filesystem::path &output_dir,
                                 const std::filesystem::path &images_dir);

} // namespace orlume
