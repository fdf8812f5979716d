#include "core/output_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/utf8.hpp"

namespace orlume {

std::string UnsafeOutputDir::message() const {
  return "refusing to use the output folder " + to_text_lossy(path.native()) + ": " + reason;
}

namespace {

// Temporaries are this prefix and a random suffix of this length, letters and
// digits: a name without the ".html" of a page, so stale ones can be told apart.
constexpr std::string_view TEMPORARY_PREFIX = ".orlume-partial-";
constexpr std::size_t TEMPORARY_SUFFIX_LENGTH = 12;
constexpr std::string_view TEMPORARY_LETTERS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Everything in the folder is published: the web server must read it, and
// nobody else may change it before push sends it, whatever the umask.
constexpr mode_t PUBLISHED_MODE = 0644;
// What a copy keeps of its source's mode: the permission bits without
// setuid, setgid, sticky and write for the group and others.
constexpr mode_t COPY_MODE_MASK = 0755;

// The folder itself when its path ends in "/": "link/" would name what the
// link points to.
std::string without_trailing_slashes(const std::filesystem::path &output_dir) {
  std::string path = output_dir.native();
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

Outcome refuse(const std::filesystem::path &output_dir, std::string reason) {
  return tl::unexpected(UnsafeOutputDir{output_dir, std::move(reason)});
}

Outcome io_failure(int error_number) {
  return tl::unexpected(CommandError(IoError::from_errno(error_number)));
}

// An access list beyond the mode bits; its mask shows in the group bits.
bool has_access_list(int fd) {
  return ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) > 0;
}

// The checks on the opened folder. A group member or another user who can
// write into it can plant a link under a page name, or read the drafts.
Outcome check_status(const std::filesystem::path &output_dir, int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return io_failure(errno);
  }
  if (!S_ISDIR(status.st_mode)) {
    return refuse(output_dir, "it is not a folder");
  }
  if (status.st_uid != ::geteuid()) {
    return refuse(output_dir, "it belongs to another user");
  }
  if ((status.st_mode & S_IWOTH) != 0) {
    return refuse(output_dir, "other users can write to it");
  }
  if ((status.st_mode & S_IWGRP) != 0) {
    return refuse(output_dir, has_access_list(fd) ? "its access list lets others write to it"
                                                  : "its group can write to it");
  }
  return {};
}

// Opens the folder without following a link and checks it; ENOENT is
// returned as such when it is missing.
tl::expected<int, CommandError> open_checked(const std::filesystem::path &output_dir) {
  const std::string path = without_trailing_slashes(output_dir);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open(2) is variadic
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat status {};
    if (error != ENOENT && ::lstat(path.c_str(), &status) == 0) {
      if (S_ISLNK(status.st_mode)) {
        return tl::unexpected(UnsafeOutputDir{output_dir, "it is a symbolic link"});
      }
      if (!S_ISDIR(status.st_mode)) {
        return tl::unexpected(UnsafeOutputDir{output_dir, "it is not a folder"});
      }
    }
    return tl::unexpected(CommandError(IoError::from_errno(error)));
  }
  if (Outcome safe = check_status(output_dir, fd); !safe) {
    ::close(fd);
    return tl::unexpected(safe.error());
  }
  return fd;
}

bool is_one_component(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

bool is_temporary_name(std::string_view name) {
  if (!name.starts_with(TEMPORARY_PREFIX) ||
      name.size() != TEMPORARY_PREFIX.size() + TEMPORARY_SUFFIX_LENGTH) {
    return false;
  }
  name.remove_prefix(TEMPORARY_PREFIX.size());
  return name.find_first_not_of(TEMPORARY_LETTERS) == std::string_view::npos;
}

std::string temporary_name(std::mt19937_64 &random) {
  std::string name(TEMPORARY_PREFIX);
  std::uniform_int_distribution<std::size_t> pick(0, TEMPORARY_LETTERS.size() - 1);
  for (std::size_t i = 0; i < TEMPORARY_SUFFIX_LENGTH; ++i) {
    name.push_back(TEMPORARY_LETTERS[pick(random)]);
  }
  return name;
}

// Writes all of `bytes`, retrying short and interrupted writes.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Copies what is left of `in` to `out`; 0 or the errno of the failure.
int copy_bytes(int in, int out) {
  std::array<char, 1 << 16> buffer{};
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return errno;
    }
    if (got == 0) {
      return 0;
    }
    if (!write_all(out, std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
      return errno;
    }
  }
}

} // namespace

std::vector<std::string>
regular_files_of(int folder, const std::function<bool(std::string_view)> &wanted, int &error) {
  std::vector<std::string> names;
  // A handle of its own: the listing must not move the folder handle's offset.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): openat(2) is variadic
  const int listing_fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *listing = listing_fd < 0 ? nullptr : ::fdopendir(listing_fd);
  if (listing == nullptr) {
    error = errno;
    if (listing_fd >= 0) {
      ::close(listing_fd);
    }
    return names;
  }
  error = 0;
  for (;;) {
    errno = 0;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the stream is this call's own
    const dirent *entry = ::readdir(listing);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    struct stat status {};
    // Regular files only: whatever else bears such a name is none of ours.
    const bool regular = entry->d_type == DT_REG ||
                         (entry->d_type == DT_UNKNOWN &&
                          ::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISREG(status.st_mode));
    if (regular && wanted(entry->d_name)) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(listing);
  return names;
}

bool has_regular_file(int folder, std::string_view name) {
  if (!is_one_component(name)) {
    return false;
  }
  struct stat status {};
  const std::string file(name);
  return ::fstatat(folder, file.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(status.st_mode);
}

tl::expected<OutputFolder, CommandError> OutputFolder::open(const std::filesystem::path &output_dir,
                                                            Missing missing, std::FILE *notices) {
  // Never group- or other-writable, whatever the umask; one that exists
  // already is checked like any other.
  if (missing == Missing::Create &&
      ::mkdir(without_trailing_slashes(output_dir).c_str(), 0755) != 0 && errno != EEXIST) {
    return tl::unexpected(CommandError(IoError::from_errno(errno)));
  }
  tl::expected<int, CommandError> fd = open_checked(output_dir);
  if (!fd) {
    const auto *io = fd.error().source_if<IoError>();
    if (missing == Missing::Refuse && io != nullptr && io->os_error() == ENOENT) {
      // Whatever appears at that name later is not ours to send.
      return tl::unexpected(UnsafeOutputDir{
          output_dir,
          "it does not exist, so nothing has been built there: run `orlume blog` first"});
    }
    return tl::unexpected(fd.error());
  }
  OutputFolder folder(*fd, output_dir);
  if (Outcome locked = folder.lock(notices); !locked) {
    return tl::unexpected(locked.error());
  }
  // What an interrupted build left half written must not be sent by push.
  if (Outcome cleared = folder.remove_temporaries(); !cleared) {
    return tl::unexpected(cleared.error());
  }
  return folder;
}

OutputFolder::OutputFolder(OutputFolder &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

OutputFolder &OutputFolder::operator=(OutputFolder &&other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

OutputFolder::~OutputFolder() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

Outcome OutputFolder::lock(std::FILE *notices) const {
  // On the folder's handle, so that it holds for the folder that was checked;
  // it goes with the last descriptor of that handle.
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    return {};
  }
  if (errno != EWOULDBLOCK) {
    return io_failure(errno);
  }
  if (notices != nullptr) {
    const std::string line = "Waiting for the other orlume working in " +
                             to_text_lossy(path_.native()) + " to finish...\n";
    (void)std::fputs(line.c_str(), notices);
    (void)std::fflush(notices);
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      return io_failure(errno);
    }
  }
  return {};
}

tl::expected<int, CommandError> OutputFolder::inheritable_handle() const {
  // F_DUPFD leaves close-on-exec off: a program started now keeps the folder,
  // and the lock with it, until it ends.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): fcntl(2) is variadic
  const int fd = ::fcntl(fd_, F_DUPFD, 3);
  if (fd < 0) {
    return tl::unexpected(CommandError(IoError::from_errno(errno)));
  }
  return fd;
}

std::vector<std::string> OutputFolder::file_names(std::string_view suffix) const {
  int error = 0;
  return regular_files_of(
      fd_, [suffix](std::string_view name) { return name.ends_with(suffix); }, error);
}

Outcome OutputFolder::remove_temporaries() const {
  int error = 0;
  const std::vector<std::string> stale = regular_files_of(fd_, is_temporary_name, error);
  if (error != 0) {
    return io_failure(error);
  }
  for (const std::string &name : stale) {
    if (::unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT) {
      return io_failure(errno);
    }
  }
  return {};
}

tl::expected<OutputFolder::Temporary, CommandError> OutputFolder::create_temporary() const {
  std::mt19937_64 random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporary_name(random);
    // Ours alone while it is written; its mode is set when it is done.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): openat(2) is variadic
    const int fd =
        ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      return Temporary{fd, std::move(name)};
    }
    if (errno != EEXIST) {
      return tl::unexpected(CommandError(IoError::from_errno(errno)));
    }
  }
  return tl::unexpected(CommandError(IoError::from_errno(EEXIST)));
}

Outcome OutputFolder::commit(const Temporary &temporary, std::string_view name, mode_t mode,
                             int error) const {
  // fchmod, unlike the mode given at creation, is not cut by the umask.
  if (error == 0 && ::fchmod(temporary.fd, mode) != 0) {
    error = errno;
  }
  if (::close(temporary.fd) != 0 && error == 0) {
    error = errno;
  }
  // Replaces whatever had the name, a planted link included, in one step:
  // a reader sees the old file or the new one, never part of one.
  const std::string file(name);
  if (error == 0 && ::renameat(fd_, temporary.name.c_str(), fd_, file.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::unlinkat(fd_, temporary.name.c_str(), 0);
    return io_failure(error);
  }
  return {};
}

bool OutputFolder::holds(const std::string &name, const Produce &contents,
                         std::optional<std::uintmax_t> size, mode_t mode) const {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): openat(2) is variadic
  const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat status {};
  bool same = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1 &&
              status.st_uid == ::geteuid() && (status.st_mode & 07777) == mode &&
              (!size || static_cast<std::uintmax_t>(status.st_size) == *size);
  std::array<char, 1 << 16> buffer{};
  if (!same) {
    ::close(fd);
    return false;
  }
  contents([&](std::string_view bytes) {
    while (same && !bytes.empty()) {
      const ssize_t got = ::read(fd, buffer.data(), std::min(buffer.size(), bytes.size()));
      if (got < 0 && errno == EINTR) {
        continue;
      }
      same = got > 0 && bytes.substr(0, static_cast<std::size_t>(got)) ==
                            std::string_view(buffer.data(), static_cast<std::size_t>(got));
      bytes.remove_prefix(same ? static_cast<std::size_t>(got) : 0);
    }
  });
  // Nothing may follow in the file either.
  ssize_t rest = 0;
  do {
    rest = same ? ::read(fd, buffer.data(), 1) : 0;
  } while (rest < 0 && errno == EINTR);
  ::close(fd);
  return same && rest == 0;
}

Outcome OutputFolder::write(std::string_view name, const Produce &contents) const {
  if (!is_one_component(name)) {
    return io_failure(EINVAL);
  }
  // A rebuild mostly gives the same bytes again: leaving such a file alone
  // spares the disk a new copy (and the old one's release), and its unchanged
  // time lets rsync pass it over.
  if (holds(std::string(name), contents, std::nullopt, PUBLISHED_MODE)) {
    return {};
  }
  tl::expected<Temporary, CommandError> temporary = create_temporary();
  if (!temporary) {
    return tl::unexpected(temporary.error());
  }
  int error = 0;
  contents([&](std::string_view piece) {
    if (error == 0 && !write_all(temporary->fd, piece)) {
      error = errno;
    }
  });
  return commit(*temporary, name, PUBLISHED_MODE, error);
}

Outcome OutputFolder::copy_in(int source, std::string_view name) const {
  if (!is_one_component(name)) {
    return io_failure(EINVAL);
  }
  struct stat status {};
  if (::fstat(source, &status) != 0) {
    return io_failure(errno);
  }
  if (!S_ISREG(status.st_mode)) {
    return io_failure(EINVAL);
  }
  const mode_t mode = status.st_mode & COPY_MODE_MASK;
  // Compared by offset, so the copy below still starts at the beginning; a
  // source that cannot be read compares as different, and the copy reports it.
  bool readable = true;
  const auto produce = [source, &readable](const Take &take) {
    std::array<char, 1 << 16> buffer{};
    for (off_t offset = 0;;) {
      const ssize_t got = ::pread(source, buffer.data(), buffer.size(), offset);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        readable = got == 0;
        return;
      }
      take(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
      offset += got;
    }
  };
  if (holds(std::string(name), produce, static_cast<std::uintmax_t>(status.st_size), mode) &&
      readable) {
    return {};
  }
  tl::expected<Temporary, CommandError> temporary = create_temporary();
  if (!temporary) {
    return tl::unexpected(temporary.error());
  }
  const int error = ::lseek(source, 0, SEEK_SET) < 0 ? errno : copy_bytes(source, temporary->fd);
  return commit(*temporary, name, mode, error);
}

std::optional<FileIdentity> OutputFolder::identity(std::string_view name) const {
  if (!is_one_component(name)) {
    return std::nullopt;
  }
  struct stat status {};
  const std::string file(name);
  if (::fstatat(fd_, file.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return identity_of(status);
}

bool OutputFolder::has_file(std::string_view name) const {
  return has_regular_file(fd_, name);
}

} // namespace orlume
