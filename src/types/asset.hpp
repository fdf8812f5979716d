// The files every page needs besides itself: the built-in assets (stylesheet,
// icon, badge, fonts), and the pictures of the vault's image folder.
#pragma once

#include <cstdio>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/error.hpp"
#include "core/output_folder.hpp"

namespace orlume {

// One built-in file: its name in the site and its bytes, part of the program.
struct Asset {
  std::string_view file_name;
  std::string_view contents;
};

// The six built-in assets, in the order they are written: "style.css",
// "favicon.png", "no_ai.jpg", then the three fonts.
[[nodiscard]] std::span<const Asset> assets();

// Writes every built-in asset into `output`, replacing files of those names.
// Stops at the first failure; the files written before it stay.
[[nodiscard]] Outcome write_assets(const OutputFolder &output);

// Copies every regular file below `images_dir` (links to files followed, links
// to folders not entered) directly into `output` under its own file name, the
// last one met winning. Prints a bright green "Copie image " line on `out`
// before each copy. Stops at the first walk error or failed copy.
[[nodiscard]] Outcome copy_images(const std::filesystem::path &images_dir,
                                  const OutputFolder &output, std::FILE *out);

} // namespace orlume
