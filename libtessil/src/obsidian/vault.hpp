// The notes of the vault: enumerated in walk order, read whole.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/error.hpp"

namespace obsidian {

// One note file found below the notes root.
struct NoteEntry {
  std::filesystem::path path; // the root, then the path below it, one "/" apart
  std::string file_name;      // the last component, as bytes
};

// A depth-first, pre-order walk of a folder, in the order of the directory
// listings (not sorted). It yields the regular files whose name has the
// extension "md" (the text after the last dot, case-sensitive: "a.b.md" yes,
// "A.MD", "a.markdown", "md" and ".md" no). It enters folders, never follows a
// symbolic link below the root (links are neither yielded nor entered), and
// skips silently a folder it may not read or that is gone. A failure of
// another kind (out of file descriptors or memory, an I/O error) ends the
// walk, and `error` tells it: notes must not go missing unsaid.
//
// Each folder is listed whole when it is entered, and opened relative to its
// parent: the walk holds one folder open at a time, whatever its depth, and
// the length of a path never matters to it. Stopping early is fine.
class NoteWalk {
public:
  explicit NoteWalk(const std::filesystem::path &root);
  ~NoteWalk();
  NoteWalk(const NoteWalk &) = delete;
  NoteWalk &operator=(const NoteWalk &) = delete;
  NoteWalk(NoteWalk &&) = delete;
  NoteWalk &operator=(NoteWalk &&) = delete;

  // The next note, or nothing when the walk is over or failed.
  std::optional<NoteEntry> next();
  // What ended the walk early, if anything.
  [[nodiscard]] const std::optional<orlume::WalkError> &error() const { return error_; }

  class iterator { // NOLINT(readability-identifier-naming): the standard name for range-for
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = NoteEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const NoteEntry *;
    using reference = const NoteEntry &;

    iterator() = default;
    explicit iterator(NoteWalk *walk) : walk_(walk) { ++*this; }
    const NoteEntry &operator*() const { return *current_; }
    const NoteEntry *operator->() const { return &*current_; }
    iterator &operator++() {
      current_ = walk_->next();
      if (!current_) {
        walk_ = nullptr;
      }
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator &a, const iterator &b) { return a.walk_ == b.walk_; }

  private:
    NoteWalk *walk_ = nullptr;
    std::optional<NoteEntry> current_;
  };

  iterator begin() { return iterator(this); }
  static iterator end() { return {}; }

private:
  // An entry of a listed folder that the walk may use: a folder or a note.
  struct Entry {
    std::string name;
    bool is_folder;
  };
  // A folder being walked: its entries, listed when it was entered.
  struct Folder {
    std::string path; // with no trailing "/"
    std::vector<Entry> entries;
    std::size_t next = 0;
    dev_t device = 0;
    ino_t inode = 0;
  };

  // Lists the folder open as `fd` (taking it) and makes it the current one.
  void enter(int fd, std::string path);
  // Goes back from the current folder to its parent.
  void leave();
  void fail(std::string path, int error_number);

  std::vector<Folder> folders_;
  int fd_ = -1;                        // the deepest folder of `folders_`
  std::optional<NoteEntry> root_note_; // a root that is itself a note
  std::optional<orlume::WalkError> error_;
};

// The notes below `root`, lazily, in walk order.
inline NoteWalk walk_notes(const std::filesystem::path &root) {
  return NoteWalk(root);
}

// The whole content of a note, which must be valid UTF-8; nothing stripped.
// Nothing when the path no longer names a regular file (a pipe, a device or a
// folder put there since the walk listed it): the walk would not have
// yielded it, and opening it does not wait.
tl::expected<std::optional<std::string>, orlume::IoError>
read_note(const std::filesystem::path &path);

// Whether a file name has the extension "md".
bool has_note_extension(std::string_view file_name);

} // namespace obsidian
