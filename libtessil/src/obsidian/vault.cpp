#include "obsidian/vault.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "core/utf8.hpp"

namespace obsidian {
namespace {

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

std::string file_name_of(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Failures that leave a folder out of the walk without a word: it may not be
// read, or it has gone or been replaced by something else since its listing.
// Anything else (no descriptor or memory left, an I/O error) is reported.
bool is_skipped(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == ENOENT ||
         error_number == ENOTDIR || error_number == ELOOP;
}

} // namespace

bool has_note_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  // A name whose only dot opens it (".md", "..") has no extension.
  return dot != std::string_view::npos && dot != 0 && file_name.substr(dot + 1) == "md";
}

std::string WalkError::message() const {
  if (!path) {
    return io.message();
  }
  return "IO error for operation on " + orlume::to_text_lossy(path->native()) + ": " + io.message();
}

NoteWalk::NoteWalk(const std::filesystem::path &root, WalkOf what) : what_(what) {
  const std::string &root_path = root.native();
  struct stat status {};
  // The root alone is followed when it is a link.
  if (::stat(root_path.c_str(), &status) != 0) {
    not_opened(root_path, errno);
    return;
  }
  if (S_ISDIR(status.st_mode)) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open(2) is variadic
    const int fd = ::open(root_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      not_opened(root_path, errno);
      return;
    }
    enter(fd, without_trailing_slashes(root_path));
  } else if (what_ == WalkOf::Files) {
    fail(root_path, ENOTDIR); // a folder of files was asked for
  } else if (S_ISREG(status.st_mode) && has_note_extension(file_name_of(root_path))) {
    root_note_ = NoteEntry{root, file_name_of(root_path)};
  }
}

NoteWalk::~NoteWalk() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

void NoteWalk::fail(std::string path, int error_number) {
  error_ =
      WalkError{std::filesystem::path(std::move(path)), orlume::IoError::from_errno(error_number)};
  folders_.clear();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void NoteWalk::not_opened(std::string path, int error_number) {
  if (what_ == WalkOf::Files || !is_skipped(error_number)) {
    fail(std::move(path), error_number);
  }
}

bool NoteWalk::is_wanted(std::string_view name, unsigned char type) const {
  if (type == DT_DIR) {
    return true;
  }
  if (what_ == WalkOf::Files) {
    return type == DT_REG || type == DT_LNK;
  }
  return type == DT_REG && has_note_extension(name);
}

void NoteWalk::enter(int fd, std::string path) {
  Folder folder{std::move(path), {}, 0, 0, 0};
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    fail(folder.path, error);
    return;
  }
  folder.device = status.st_dev;
  folder.inode = status.st_ino;
  // The listing has a descriptor of its own, closed with it.
  const int listing_fd = ::dup(fd);
  DIR *listing = listing_fd < 0 ? nullptr : ::fdopendir(listing_fd);
  if (listing == nullptr) {
    const int error = errno;
    if (listing_fd >= 0) {
      ::close(listing_fd);
    }
    ::close(fd);
    fail(folder.path, error);
    return;
  }
  int error = 0;
  for (;;) {
    errno = 0;
    // One stream, one thread: readdir is safe so.
    const dirent *entry = ::readdir(listing); // NOLINT(concurrency-mt-unsafe)
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat entry_status {};
      if (::fstatat(fd, entry->d_name, &entry_status, AT_SYMLINK_NOFOLLOW) != 0) {
        continue; // a status that cannot be read: no folder, no note
      }
      type = S_ISDIR(entry_status.st_mode)   ? DT_DIR
             : S_ISREG(entry_status.st_mode) ? DT_REG
             : S_ISLNK(entry_status.st_mode) ? DT_LNK
                                             : DT_UNKNOWN;
    }
    // Sockets, devices and pipes are neither yielded nor entered.
    if (is_wanted(name, type)) {
      folder.entries.push_back(Entry{std::string(name), type});
    }
  }
  ::closedir(listing);
  if (error != 0) {
    ::close(fd);
    fail(folder.path, error);
    return;
  }
  if (fd_ >= 0) {
    ::close(fd_);
  }
  fd_ = fd;
  folders_.push_back(std::move(folder));
}

void NoteWalk::leave() {
  folders_.pop_back();
  const int child = std::exchange(fd_, -1);
  if (folders_.empty()) {
    ::close(child);
    return;
  }
  // Back through "..", which must still be the folder that was listed: one
  // moved away meanwhile ends the walk rather than mixing two trees.
  const Folder &parent = folders_.back();
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): openat(2) is variadic
  const int fd = ::openat(child, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int error = errno;
  ::close(child);
  if (fd < 0) {
    fail(parent.path, error);
    return;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || status.st_dev != parent.device ||
      status.st_ino != parent.inode) {
    ::close(fd);
    fail(parent.path, ESTALE);
    return;
  }
  fd_ = fd;
}

std::optional<NoteEntry> NoteWalk::next() {
  if (root_note_) {
    std::optional<NoteEntry> note = std::move(root_note_);
    root_note_.reset();
    return note;
  }
  while (!folders_.empty()) {
    Folder &folder = folders_.back();
    if (folder.next == folder.entries.size()) {
      leave();
      continue;
    }
    const Entry &entry = folder.entries[folder.next++];
    std::string path;
    path.reserve(folder.path.size() + 1 + entry.name.size());
    path.append(folder.path == "/" ? "" : folder.path).append("/").append(entry.name);
    if (entry.type != DT_DIR) {
      return NoteEntry{std::filesystem::path(std::move(path)), entry.name, entry.type == DT_LNK};
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): openat(2) is variadic
    const int fd =
        ::openat(fd_, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      not_opened(std::move(path), errno); // a folder of notes we may not read is skipped whole
      continue;
    }
    enter(fd, std::move(path)); // contents before the next sibling
  }
  return std::nullopt;
}

NoteReader::NoteReader(const std::filesystem::path &root)
    : root_(without_trailing_slashes(root.native())) {
  // The root alone is followed when it is a link, as the walk does.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open(2) is variadic
  root_fd_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  root_error_ = root_fd_ < 0 ? errno : 0;
}

NoteReader::~NoteReader() {
  for (const int fd : {folder_fd_, root_fd_}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

tl::expected<int, int> NoteReader::open_folder(std::string_view below) {
  if (root_fd_ < 0) {
    return tl::unexpected(root_error_);
  }
  if (below.empty()) {
    return root_fd_;
  }
  if (folder_fd_ >= 0 && below == folder_) {
    return folder_fd_;
  }
  if (folder_fd_ >= 0) {
    ::close(std::exchange(folder_fd_, -1));
  }
  // One component at a time, as the walk went down: no link is followed, and
  // no path is ever longer than one name.
  int fd = root_fd_;
  while (!below.empty()) {
    const std::size_t slash = below.find('/');
    const std::string name(below.substr(0, slash));
    below.remove_prefix(slash == std::string_view::npos ? below.size() : slash + 1);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): openat(2) is variadic
    const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    if (fd != root_fd_) {
      ::close(fd);
    }
    if (child < 0) {
      return tl::unexpected(error);
    }
    fd = child;
  }
  folder_fd_ = fd;
  return fd;
}

std::optional<NoteReader::Location> NoteReader::locate(const std::string &path, int &error) {
  error = 0;
  const std::string prefix = root_ == "/" ? root_ : root_ + "/";
  if (path == root_ || !path.starts_with(prefix)) {
    // The root itself, a note (the walk yields no other path that is not
    // below it): followed, as the walk does.
    return Location{AT_FDCWD, path};
  }
  const std::string_view below = std::string_view(path).substr(prefix.size());
  const std::size_t slash = below.rfind('/');
  const std::string_view folder =
      slash == std::string_view::npos ? std::string_view() : below.substr(0, slash);
  const tl::expected<int, int> folder_fd = open_folder(folder);
  if (!folder_fd) {
    // A folder on the way that is a link now holds no note of the walk's.
    if (folder_fd.error() != ELOOP && folder_fd.error() != ENOTDIR) {
      error = folder_fd.error();
    }
    return std::nullopt;
  }
  return Location{*folder_fd,
                  std::string(slash == std::string_view::npos ? below : below.substr(slash + 1))};
}

tl::expected<std::optional<std::string>, orlume::IoError>
NoteReader::read_note(const std::filesystem::path &path, orlume::FileIdentity *identity) {
  int error = 0;
  const std::optional<Location> location = locate(path.native(), error);
  if (!location) {
    if (error != 0) {
      return tl::unexpected(orlume::IoError::from_errno(error));
    }
    return std::nullopt;
  }
  // Not blocking: a pipe put in place of the note must not stop the build.
  // Below the root, no link: one since the listing is passed over, as the
  // walk passes links over.
  const int no_link = location->folder == AT_FDCWD ? 0 : O_NOFOLLOW;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): openat(2) is variadic
  const int fd = ::openat(location->folder, location->name.c_str(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | no_link);
  if (fd < 0) {
    if (errno == ELOOP && no_link != 0) {
      return std::nullopt;
    }
    return tl::unexpected(orlume::IoError::from_errno(errno));
  }
  auto content = read_note_file(fd);
  struct stat status {};
  if (identity != nullptr && content && ::fstat(fd, &status) == 0) {
    *identity = orlume::identity_of(status);
  }
  ::close(fd);
  return content;
}

std::optional<orlume::FileIdentity> NoteReader::identify(const std::filesystem::path &path) {
  int error = 0;
  const std::optional<Location> location = locate(path.native(), error);
  struct stat status {};
  if (!location ||
      ::fstatat(location->folder, location->name.c_str(), &status,
                location->folder == AT_FDCWD ? 0 : AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return orlume::identity_of(status);
}

tl::expected<std::optional<std::string>, orlume::IoError> read_note_file(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return tl::unexpected(orlume::IoError::from_errno(errno));
  }
  if (!S_ISREG(status.st_mode)) {
    return std::nullopt; // no note since it was listed: passed over, as the walk does
  }
  std::string content;
  if (status.st_size > 0) {
    content.reserve(static_cast<std::size_t>(status.st_size));
  }
  std::array<char, 65536> buffer{};
  while (true) {
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count > 0) {
      content.append(buffer.data(), static_cast<std::size_t>(count));
      continue;
    }
    if (count == 0) {
      break;
    }
    if (errno == EINTR) {
      continue;
    }
    return tl::unexpected(orlume::IoError::from_errno(errno));
  }
  if (!orlume::is_valid_utf8(content)) {
    return tl::unexpected(orlume::IoError::invalid_utf8());
  }
  return content;
}

} // namespace obsidian
