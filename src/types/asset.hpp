// The files every page needs besides itself: the built-in assets (stylesheet,
// icon, badge, fonts), and the pictures of the vault's image folder.
#pragma once

#include <cstdio>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/error.hpp"
#include "core/output_folder.hpp"
#include "types/site_files.hpp"

namespace orlume {

// One built-in file: its name in the site and its bytes, part of the program.
struct Asset {
  std::string_view file_name;
  std::string_view contents;
};

// The six built-in assets, in the order they are written: "style.css",
// "favicon.png", "no_ai.jpg", then the three fonts.
[[nodiscard]] std::span<const Asset> assets();

// Writes every built-in asset into `output`, replacing files of those names,
// and records them in `files`. Stops at the first failure; the files written
// before it stay.
[[nodiscard]] Outcome write_assets(const OutputFolder &output, SiteFiles &files);

// Copies every regular file below `images_dir` directly into `output` under
// its own file name, the last one met winning (`files` says what it
// replaces). A link to a file is followed only when the file lies inside
// `vault_dir`, else it is left out with a warning on `err`; links to
// folders are not entered, and each file is opened relative to its folder,
// without blocking. Prints a bright green "Copie image " line on `out` before
// each copy. Stops at the first walk error or failed copy.
[[nodiscard]] Outcome copy_images(const std::filesystem::path &images_dir,
                                  const std::filesystem::path &vault_dir,
                                  const OutputFolder &output, SiteFiles &files, std::FILE *out,
                                  std::FILE *err);

} // namespace orlume
