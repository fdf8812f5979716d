/*
 * Puts the site's fixed files and images into the output folder. `write_assets` writes the table
 * built from the embedded data, and `copy_images` walks a folder tree and copies its files. Both
 * return the first failure at once and undo nothing already written.
 */
#include "types/asset.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <system_error>

#include "core/utf8.hpp"

#include "assets.inc"

namespace orlume {
namespace {

std::array<Asset, std::size(embedded::ASSETS)> make_assets() {
  std::array<Asset, std::size(embedded::ASSETS)> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const embedded::EmbeddedAsset &asset = embedded::ASSETS[i];
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): bytes seen as text
    out[i] = Asset{asset.file_name, {reinterpret_cast<const char *>(asset.bytes), asset.size}};
  }
  return out;
}

WalkError walk_error(std::filesystem::path path, const std::error_code &error) {
  return WalkError{std::move(path), IoError::from_errno(error.value())};
}

} // namespace

// The table is built on the first call and lives until the program ends, so the span stays valid.
std::span<const Asset> assets() {
  static const std::array<Asset, std::size(embedded::ASSETS)> table = make_assets();
  return table;
}

Outcome write_assets(const OutputFolder &output) {
  for (const Asset &asset : assets()) {
    if (Outcome written = output.write(asset.file_name, asset.contents); !written) {
      return written;
    }
  }
  return {};
}

Outcome copy_images(const std::filesystem::path &images_dir, const OutputFolder &output,
                    std::FILE *out) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::recursive_directory_iterator walk(images_dir, error);
  if (error) {
    return tl::unexpected(walk_error(images_dir, error));
  }
  for (const fs::recursive_directory_iterator end; walk != end;) {
    const fs::path source = walk->path();
    // Follows symbolic links, so a link to a file is copied like a file.
    const fs::file_status status = fs::status(source, error);
    // What cannot be looked at, and what is no file, is passed over quietly.
    if (!error && fs::is_regular_file(status)) {
      // The folders of the source are dropped: "a/x.png" and "b/x.png" both aim at "x.png".
      const std::string name = source.filename().native();
      const std::string line = "\x1b[92mCopie image " + to_text_lossy(source.native()) + " - " +
                               to_text_lossy(output.path().native()) + to_text_lossy(name) +
                               "\x1b[0m\n";
      (void)std::fputs(line.c_str(), out);
      if (Outcome copied = output.copy_in(source, name); !copied) {
        return copied;
      }
    }
    // Takes an error code because a plain ++ would throw.
    walk.increment(error);
    if (error) {
      // The folder that could not be entered or read further.
      return tl::unexpected(walk_error(source, error));
    }
  }
  return {};
}

} // namespace orlume
