#include "obsidian/vault.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

} // namespace

bool has_note_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  // A name whose only dot opens it (".md", "..") has no extension.
  return dot != std::string_view::npos && dot != 0 && file_name.substr(dot + 1) == "md";
}

NoteWalk::NoteWalk(const std::filesystem::path &root) {
  const std::string &root_path = root.native();
  struct stat status {};
  // The root alone is followed when it is a link.
  if (::stat(root_path.c_str(), &status) != 0) {
    return;
  }
  if (S_ISDIR(status.st_mode)) {
    enter(without_trailing_slashes(root_path));
  } else if (S_ISREG(status.st_mode) && has_note_extension(file_name_of(root_path))) {
    root_note_ = NoteEntry{root, file_name_of(root_path)};
  }
}

NoteWalk::~NoteWalk() {
  for (const OpenFolder &folder : folders_) {
    ::closedir(folder.handle);
  }
}

void NoteWalk::enter(std::string path) {
  DIR *handle = ::opendir(path.c_str());
  if (handle == nullptr) {
    return; // an unreadable folder is skipped with all it holds
  }
  folders_.push_back(OpenFolder{handle, std::move(path)});
}

std::optional<NoteEntry> NoteWalk::next() {
  if (root_note_) {
    std::optional<NoteEntry> note = std::move(root_note_);
    root_note_.reset();
    return note;
  }
  while (!folders_.empty()) {
    errno = 0;
    // One stream, one thread: readdir is safe so.
    const dirent *entry = ::readdir(folders_.back().handle); // NOLINT(concurrency-mt-unsafe)
    if (entry == nullptr) {
      // The end of the folder, or an error reading it: either way it is done.
      ::closedir(folders_.back().handle);
      folders_.pop_back();
      continue;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    const std::string &parent = folders_.back().path;
    std::string path;
    path.reserve(parent.size() + 1 + name.size());
    path.append(parent == "/" ? "" : parent).append("/").append(name);
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat status {};
      if (::lstat(path.c_str(), &status) != 0) {
        continue;
      }
      type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
    }
    if (type == DT_DIR) {
      enter(std::move(path)); // contents before the next sibling
    } else if (type == DT_REG && has_note_extension(name)) {
      return NoteEntry{std::filesystem::path(std::move(path)), std::string(name)};
    }
    // Links, sockets, devices and pipes are neither yielded nor entered.
  }
  return std::nullopt;
}

tl::expected<std::string, orlume::IoError> read_note(const std::filesystem::path &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return tl::unexpected(orlume::IoError::from_errno(errno));
  }
  std::string content;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && status.st_size > 0) {
    content.reserve(static_cast<std::size_t>(status.st_size));
  }
  char buffer[65536];
  while (true) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
      content.append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    if (count == 0) {
      break;
    }
    if (errno == EINTR) {
      continue;
    }
    const int error = errno;
    ::close(fd);
    return tl::unexpected(orlume::IoError::from_errno(error));
  }
  ::close(fd);
  if (!orlume::is_valid_utf8(content)) {
    return tl::unexpected(orlume::IoError::invalid_utf8());
  }
  return content;
}

} // namespace obsidian
