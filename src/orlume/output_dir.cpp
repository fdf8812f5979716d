/*
 * Judges the output folder from a single lstat result and refuses with the reason of the first
 * test that fails.
 */
#include "orlume/output_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orlume {

Outcome check_output_dir(const std::filesystem::path &output_dir) {
  std::string path = output_dir.native();
  // "link/" would name what the link points to: look at the link itself.
  while (path.size() > 1 && path.back() == '/') {
    // "/tmp/x//" becomes "/tmp/x"; a lone "/" is kept.
    path.pop_back();
  }
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    // Only absence counts as success; another failure, such as an unsearchable parent, is returned
    // as an error.
    if (errno == ENOENT) {
      return {};
    }
    return tl::unexpected(IoError::from_errno(errno));
  }
  const auto refuse = [&](std::string reason) -> Outcome {
    return tl::unexpected(UnsafeOutputDir{output_dir, std::move(reason)});
  };
  if (S_ISLNK(status.st_mode)) {
    return refuse("it is a symbolic link");
  }
  if (!S_ISDIR(status.st_mode)) {
    return refuse("it is not a folder");
  }
  if (status.st_uid != ::geteuid()) {
    return refuse("it belongs to another user");
  }
  if ((status.st_mode & S_IWOTH) != 0) {
    return refuse("other users can write to it");
  }
  return {};
}

} // namespace orlume
