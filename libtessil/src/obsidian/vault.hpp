// The notes of the vault: enumerated in walk order, read whole.
#pragma once

#include <dirent.h>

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
// skips silently whatever it cannot read. Directory handles are held only
// while the walk runs; stopping early is fine.
class NoteWalk {
public:
  explicit NoteWalk(const std::filesystem::path &root);
  ~NoteWalk();
  NoteWalk(const NoteWalk &) = delete;
  NoteWalk &operator=(const NoteWalk &) = delete;
  NoteWalk(NoteWalk &&) = delete;
  NoteWalk &operator=(NoteWalk &&) = delete;

  // The next note, or nothing when the walk is over.
  std::optional<NoteEntry> next();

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
  struct OpenFolder {
    DIR *handle;
    std::string path; // with no trailing "/"
  };
  void enter(std::string path);

  std::vector<OpenFolder> folders_;
  std::optional<NoteEntry> root_note_; // a root that is itself a note
};

// The notes below `root`, lazily, in walk order.
inline NoteWalk walk_notes(const std::filesystem::path &root) {
  return NoteWalk(root);
}

// The whole content of a note, which must be valid UTF-8; nothing stripped.
tl::expected<std::string, orlume::IoError> read_note(const std::filesystem::path &path);

// Whether a file name has the extension "md".
bool has_note_extension(std::string_view file_name);

} // namespace obsidian
