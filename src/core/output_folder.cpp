#include "core/output_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <utility>

namespace orlume {

namespace {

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

// The checks on the folder's own status, after it is known to be no link.
Outcome check_status(const std::filesystem::path &output_dir, const struct stat &status) {
  if (!S_ISDIR(status.st_mode)) {
    return refuse(output_dir, "it is not a folder");
  }
  if (status.st_uid != ::geteuid()) {
    return refuse(output_dir, "it belongs to another user");
  }
  if ((status.st_mode & S_IWOTH) != 0) {
    return refuse(output_dir, "other users can write to it");
  }
  return {};
}

Outcome io_failure(int error_number) {
  return tl::unexpected(CommandError(IoError::from_errno(error_number)));
}

bool is_one_component(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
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

} // namespace

Outcome check_output_dir(const std::filesystem::path &output_dir) {
  struct stat status {};
  if (::lstat(without_trailing_slashes(output_dir).c_str(), &status) != 0) {
    if (errno == ENOENT) {
      return {};
    }
    return io_failure(errno);
  }
  if (S_ISLNK(status.st_mode)) {
    return refuse(output_dir, "it is a symbolic link");
  }
  return check_status(output_dir, status);
}

tl::expected<OutputFolder, CommandError>
OutputFolder::open(const std::filesystem::path &output_dir) {
  const std::string path = without_trailing_slashes(output_dir);
  // Never group- or other-writable, whatever the umask; one that exists
  // already is checked like any other.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    return tl::unexpected(CommandError(IoError::from_errno(errno)));
  }
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open(2) is variadic
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
      return tl::unexpected(UnsafeOutputDir{output_dir, "it is a symbolic link"});
    }
    if (error == ENOTDIR) {
      return tl::unexpected(UnsafeOutputDir{output_dir, "it is not a folder"});
    }
    return tl::unexpected(CommandError(IoError::from_errno(error)));
  }
  OutputFolder folder(fd, output_dir);
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return tl::unexpected(CommandError(IoError::from_errno(errno)));
  }
  if (Outcome safe = check_status(output_dir, status); !safe) {
    return tl::unexpected(safe.error());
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

Outcome OutputFolder::write(std::string_view name, std::string_view bytes) const {
  if (!is_one_component(name)) {
    return io_failure(EINVAL);
  }
  const std::string file(name);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): openat(2) is variadic
  const int fd =
      ::openat(fd_, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    return io_failure(errno);
  }
  if (!write_all(fd, bytes)) {
    const int error = errno;
    ::close(fd);
    return io_failure(error);
  }
  if (::close(fd) != 0) {
    return io_failure(errno);
  }
  return {};
}

Outcome OutputFolder::copy_in(const std::filesystem::path &source, std::string_view name) const {
  if (!is_one_component(name)) {
    return io_failure(EINVAL);
  }
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open(2) is variadic
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    return io_failure(errno);
  }
  struct stat status {};
  if (::fstat(in, &status) != 0) {
    const int error = errno;
    ::close(in);
    return io_failure(error);
  }
  const std::string file(name);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): openat(2) is variadic
  const int out =
      ::openat(fd_, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return io_failure(error);
  }
  std::array<char, 1 << 16> buffer{};
  int error = 0;
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) {
      break;
    }
    if (!write_all(out, std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
      error = errno;
      break;
    }
  }
  ::close(in);
  // The copy keeps the source's permission bits, as cp -p does.
  if (error == 0 && ::fchmod(out, status.st_mode & 07777) != 0) {
    error = errno;
  }
  if (::close(out) != 0 && error == 0) {
    error = errno;
  }
  if (error != 0) {
    return io_failure(error);
  }
  return {};
}

bool OutputFolder::has_file(std::string_view name) const {
  if (!is_one_component(name)) {
    return false;
  }
  struct stat status {};
  const std::string file(name);
  return ::fstatat(fd_, file.c_str(), &status, 0) == 0 && S_ISREG(status.st_mode);
}

} // namespace orlume
