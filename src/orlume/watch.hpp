// The blog folder watched for changes with inotify, subfolders included,
// those made later too.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>

#include <tl/expected.hpp>

#include "core/error.hpp"

namespace orlume {

class FolderWatch {
public:
  [[nodiscard]] static tl::expected<FolderWatch, CommandError>
  start(const std::filesystem::path &root);

  FolderWatch(FolderWatch &&other) noexcept;
  FolderWatch &operator=(FolderWatch &&) = delete;
  FolderWatch(const FolderWatch &) = delete;
  FolderWatch &operator=(const FolderWatch &) = delete;
  ~FolderWatch();

  // Readable when something has changed.
  [[nodiscard]] int handle() const { return fd_; }
  // Takes the events that are waiting; true when any tells of a change.
  // Folders that appeared are watched from now on.
  bool take_events();

private:
  explicit FolderWatch(int fd) : fd_(fd) {}
  // Watches `folder` and every folder below it (links not followed).
  void add_tree(const std::filesystem::path &folder, bool is_root);

  int fd_ = -1;
  std::unordered_map<int, std::filesystem::path> folders_; // by watch
};

} // namespace orlume
