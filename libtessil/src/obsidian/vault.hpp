// The notes of the vault: enumerated in walk order, read whole.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/error.hpp"
#include "core/file_identity.hpp"

namespace obsidian {

// A failure met while walking a folder tree, on a given entry when known.
struct WalkError {
  std::optional<std::filesystem::path> path;
  orlume::IoError io;

  // "IO error for operation on {path}: {io}", or the I/O error's alone.
  [[nodiscard]] std::string message() const;
  // The I/O error's message.
  [[nodiscard]] std::vector<std::string> causes() const { return {io.message()}; }
};

// One file found below the root of a walk: a note, or an image.
struct NoteEntry {
  std::filesystem::path path; // the root, then the path below it, one "/" apart
  std::string file_name;      // the last component, as bytes
  bool is_link = false;       // a symbolic link (only a walk of `WalkOf::Files` yields them)
};

// What a walk yields, and what it does with a folder it may not read.
enum class WalkOf {
  // Regular files with the extension "md"; such a folder is skipped silently.
  Notes,
  // Every regular file and symbolic link, whatever its name; such a folder,
  // the root included, ends the walk with an error: a copy must not lose a
  // file unsaid.
  Files,
};

// A depth-first, pre-order walk of a folder, in the order of the directory
// listings (not sorted). Of notes, it yields the regular files whose name has
// the extension "md" (the text after the last dot, case-sensitive: "a.b.md"
// yes, "A.MD", "a.markdown", "md" and ".md" no). It enters folders, never
// follows a symbolic link below the root (links are not entered, and yielded
// only as such by a walk of files), and skips silently a folder of notes it
// may not read or that is gone. A failure of another kind (out of file
// descriptors or memory, an I/O error) ends the walk, and `error` tells it:
// notes must not go missing unsaid.
//
// Each folder is listed whole when it is entered, and opened relative to its
// parent: the walk holds one folder open at a time, whatever its depth, and
// the length of a path never matters to it. Stopping early is fine.
class NoteWalk {
public:
  explicit NoteWalk(const std::filesystem::path &root, WalkOf what = WalkOf::Notes);
  ~NoteWalk();
  NoteWalk(const NoteWalk &) = delete;
  NoteWalk &operator=(const NoteWalk &) = delete;
  NoteWalk(NoteWalk &&) = delete;
  NoteWalk &operator=(NoteWalk &&) = delete;

  // The next note, or nothing when the walk is over or failed.
  std::optional<NoteEntry> next();
  // The folder of the entry `next` gave last, open: its files are opened
  // relative to it, so that no link on the way is followed.
  [[nodiscard]] int folder_handle() const { return fd_; }
  // What ended the walk early, if anything.
  [[nodiscard]] const std::optional<WalkError> &error() const { return error_; }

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
    unsigned char type; // DT_DIR, DT_REG or DT_LNK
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
  // A folder that could not be opened: skipped, or the end of the walk.
  void not_opened(std::string path, int error_number);
  [[nodiscard]] bool is_wanted(std::string_view name, unsigned char type) const;

  WalkOf what_;
  std::vector<Folder> folders_;
  int fd_ = -1;                        // the deepest folder of `folders_`
  std::optional<NoteEntry> root_note_; // a root that is itself a note
  std::optional<WalkError> error_;
};

// The notes below `root`, lazily, in walk order.
inline NoteWalk walk_notes(const std::filesystem::path &root) {
  return NoteWalk(root);
}

// Reads the notes that a walk of `root` yielded, each opened relative to its
// folder, from the root down, without following a link on the way: a note or
// a folder swapped for a link since the listing is not read, and a path
// longer than the system allows is read all the same. The root alone is
// followed when it is a link, as the walk does.
class NoteReader {
public:
  explicit NoteReader(const std::filesystem::path &root);
  ~NoteReader();
  NoteReader(const NoteReader &) = delete;
  NoteReader &operator=(const NoteReader &) = delete;
  NoteReader(NoteReader &&) = delete;
  NoteReader &operator=(NoteReader &&) = delete;

  // The whole content of the note at `path` (a path below the root, as the
  // walk writes it), which must be valid UTF-8; nothing stripped. Nothing
  // when it no longer names a regular file (a link, a pipe, a device or a
  // folder put there since the walk listed it): the walk would not have
  // yielded it, and opening it does not wait.
  // When `identity` is given, it receives the identity of the file read.
  tl::expected<std::optional<std::string>, orlume::IoError>
  read_note(const std::filesystem::path &path, orlume::FileIdentity *identity = nullptr);
  // The identity of the note at `path` as it is now; nothing when it is no
  // regular file or cannot be looked at.
  std::optional<orlume::FileIdentity> identify(const std::filesystem::path &path);

private:
  // The folder of the note at `path`, open, and the note's name in it;
  // nothing with `error` 0 when a folder on the way is no longer a folder.
  struct Location {
    int folder = -1;
    std::string name;
  };
  std::optional<Location> locate(const std::string &path, int &error);

  // The folder `below` (a path below the root, "" for the root), open; the
  // errno of the failure otherwise.
  tl::expected<int, int> open_folder(std::string_view below);

  std::string root_; // with no trailing "/"
  int root_fd_ = -1;
  int root_error_ = 0;
  // The folder of the last note read: notes come folder by folder.
  std::string folder_;
  int folder_fd_ = -1;
};

// The whole content of the note open as `fd` (not taken), which must be a
// regular file holding valid UTF-8; nothing when it is no regular file.
tl::expected<std::optional<std::string>, orlume::IoError> read_note_file(int fd);

// Whether a file name has the extension "md".
bool has_note_extension(std::string_view file_name);

} // namespace obsidian
