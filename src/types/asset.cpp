#include "types/asset.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <system_error>

#include "core/utf8.hpp"
#include "obsidian/vault.hpp"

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

// The folder that a link must lead into to be followed: the vault as the
// system names it, links on its own path resolved.
std::optional<std::string> real_path(const std::filesystem::path &folder) {
  std::error_code error;
  std::filesystem::path real = std::filesystem::canonical(folder, error);
  return error ? std::nullopt : std::optional<std::string>(real.native());
}

// Where the file open as `fd` lies, as the system names it.
std::optional<std::string> path_of(int fd) {
  std::error_code error;
  std::filesystem::path real =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  return error ? std::nullopt : std::optional<std::string>(real.native());
}

bool lies_inside(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.starts_with(folder) &&
         (folder.ends_with('/') || path[folder.size()] == '/');
}

// An image of the walk, open for reading; -1 when it is to be passed over
// quietly (gone, or no regular file), or `errno` of the failure in `error`.
// A link is followed only into the vault; a link that leaves it gives -1
// and a warning.
int open_image(const obsidian::NoteWalk &walk, const obsidian::NoteEntry &entry,
               const std::optional<std::string> &vault, std::FILE *err, int &error) {
  const int folder = walk.folder_handle();
  error = 0;
  if (!entry.is_link) {
    // Not blocking, no link: what was swapped in since the listing (a pipe,
    // a link to /dev/zero) is neither waited on nor read.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): openat(2) is variadic
    const int fd =
        ::openat(folder, entry.file_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT && errno != ELOOP) {
      error = errno;
    }
    return fd;
  }
  // Where the link leads, found without opening it for reading: nothing
  // outside the vault is ever read, not even a device.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): openat(2) is variadic
  const int target = ::openat(folder, entry.file_name.c_str(), O_PATH | O_CLOEXEC);
  if (target < 0) {
    return -1; // a link that leads nowhere is passed over, as a status that cannot be read
  }
  struct stat status {};
  const std::optional<std::string> where = path_of(target);
  if (::fstat(target, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(target);
    return -1;
  }
  if (!vault || !where || !lies_inside(*where, *vault)) {
    ::close(target);
    const std::string line = "Warning: image not copied: " + to_text_lossy(entry.path.native()) +
                             " is a link to " + to_text_lossy(where.value_or("?")) +
                             ", outside the vault\n";
    (void)std::fputs(line.c_str(), err);
    return -1;
  }
  // The very file that was checked, opened through its handle.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open(2) is variadic
  const int fd = ::open(("/proc/self/fd/" + std::to_string(target)).c_str(),
                        O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  error = fd < 0 ? errno : 0;
  ::close(target);
  return fd;
}

} // namespace

// The table is built on the first call and lives until the program ends, so the span stays valid.
std::span<const Asset> assets() {
  static const std::array<Asset, std::size(embedded::ASSETS)> table = make_assets();
  return table;
}

Outcome write_assets(const OutputFolder &output, SiteFiles &files) {
  for (const Asset &asset : assets()) {
    if (Outcome written = output.write(asset.file_name, whole(asset.contents)); !written) {
      return written;
    }
    files.wrote(asset.file_name, "the built-in file");
  }
  return {};
}

Outcome copy_images(const std::filesystem::path &images_dir, const std::filesystem::path &vault_dir,
                    const OutputFolder &output, SiteFiles &files, std::FILE *out, std::FILE *err) {
  const std::optional<std::string> vault = real_path(vault_dir);
  obsidian::NoteWalk walk(images_dir, obsidian::WalkOf::Files);
  for (const obsidian::NoteEntry &entry : walk) {
    int error = 0;
    const int fd = open_image(walk, entry, vault, err, error);
    if (fd < 0 && error == 0) {
      continue;
    }
    struct stat status {};
    if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
      ::close(fd); // no file: passed over quietly
      continue;
    }
    const std::string source = to_text_lossy(entry.path.native());
    const std::string line = "\x1b[92mCopie image " + source + " - " +
                             to_text_lossy(output.path().native()) +
                             to_text_lossy(entry.file_name) + "\x1b[0m\n";
    (void)std::fputs(line.c_str(), out);
    if (fd < 0) {
      return tl::unexpected(IoError::from_errno(error));
    }
    Outcome copied = output.copy_in(fd, entry.file_name);
    ::close(fd);
    if (!copied) {
      return copied;
    }
    files.wrote(entry.file_name, "the image " + source);
  }
  if (walk.error()) {
    return tl::unexpected(*walk.error());
  }
  return {};
}

} // namespace orlume
