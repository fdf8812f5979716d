#include "orlume/watch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace orlume {
namespace {

// A save shows as one of these, whatever the editor does: writes in place
// (closed after writing), a temporary renamed over the note, a removal.
// Attributes count too: an image's mode reaches the site.
constexpr std::uint32_t CHANGES = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                  IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

tl::expected<FolderWatch, CommandError> FolderWatch::start(const std::filesystem::path &root) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    return tl::unexpected(CommandError(IoError::from_errno(errno)));
  }
  FolderWatch watch(fd);
  // The root alone is followed when it is a link, as the note walk does.
  if (::inotify_add_watch(fd, root.c_str(), CHANGES | IN_ONLYDIR) < 0) {
    return tl::unexpected(CommandError(IoError::from_errno(errno)));
  }
  watch.add_tree(root, true);
  return watch;
}

FolderWatch::FolderWatch(FolderWatch &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), folders_(std::move(other.folders_)) {}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

void FolderWatch::add_tree(const std::filesystem::path &folder, bool is_root) {
  namespace fs = std::filesystem;
  const auto add = [this](const fs::path &path, std::uint32_t follow) {
    const int watch = ::inotify_add_watch(fd_, path.c_str(), CHANGES | IN_ONLYDIR | follow);
    if (watch >= 0) {
      folders_[watch] = path;
    }
  };
  add(folder, is_root ? 0 : IN_DONT_FOLLOW);
  // A folder that cannot be read is left out, as the walk leaves it out.
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied,
                                        error);
  for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
    if (walk->is_directory(error) && !walk->is_symlink(error)) {
      add(walk->path(), IN_DONT_FOLLOW);
    }
  }
}

bool FolderWatch::take_events() {
  bool changed = false;
  alignas(inotify_event) std::array<char, std::size_t{64} * 1024> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got <= 0) {
      return changed; // EAGAIN: nothing more waiting
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      inotify_event event{};
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const std::string name(event.len > 0 ? buffer.data() + at + sizeof event : "");
      at += sizeof event + event.len;
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        // Events were lost: whatever folder appeared meanwhile is found again.
        for (const auto &[watch, folder] : std::unordered_map(folders_)) {
          add_tree(folder, false);
        }
        changed = true;
        continue;
      }
      if ((event.mask & IN_IGNORED) != 0) {
        folders_.erase(event.wd);
        continue;
      }
      changed = true;
      const auto folder = folders_.find(event.wd);
      if ((event.mask & IN_ISDIR) != 0 && (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0 &&
          folder != folders_.end()) {
        add_tree(folder->second / name, false);
      }
    }
  }
}

} // namespace orlume
