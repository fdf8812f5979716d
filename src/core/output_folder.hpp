// The output folder must be ours before anything is written into it or sent
// from it: its default lies in the shared /tmp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace orlume {

// Success when `output_dir` does not exist (it will be created), or is a real
// folder (no symbolic link) owned by this user that neither its group nor
// other users can write to. The folder is opened and checked through its
// handle, as `OutputFolder::open` does, but never created.
[[nodiscard]] Outcome check_output_dir(const std::filesystem::path &output_dir);

// The site's folder, held open from its check to the last file written, so
// that every write lands in the folder that was checked, whatever happens to
// its path meanwhile. Every file of a build goes through `write` or `copy_in`.
class OutputFolder {
public:
  // Creates the folder when missing (0755 less the umask), then opens it
  // without following a link, checks the opened folder as `check_output_dir`
  // does, and removes the temporaries that an interrupted build left.
  [[nodiscard]] static tl::expected<OutputFolder, CommandError>
  open(const std::filesystem::path &output_dir);

  OutputFolder(OutputFolder &&other) noexcept;
  OutputFolder &operator=(OutputFolder &&other) noexcept;
  OutputFolder(const OutputFolder &) = delete;
  OutputFolder &operator=(const OutputFolder &) = delete;
  ~OutputFolder();

  // The path it was opened with, as given (trailing slash kept).
  [[nodiscard]] const std::filesystem::path &path() const { return path_; }

  // Makes `bytes` the contents of the file `name` (one path component) in the
  // folder, creating or replacing it (a link of that name is replaced, not
  // followed). On failure the file keeps what it held.
  [[nodiscard]] Outcome write(std::string_view name, std::string_view bytes) const;
  // The same, with the contents given as the pieces they are made of, in order.
  [[nodiscard]] Outcome write(std::string_view name,
                              std::span<const std::string_view> pieces) const;
  // Something that hands over a file's contents piece by piece, in order, to
  // the function it is given; it must give the same pieces each time it runs.
  using Producer = std::function<void(const std::function<void(std::string_view)> &)>;
  // The same, with contents too large to hold at once: `produce` runs once to
  // compare them with the file there, and once more to write them when they
  // differ.
  [[nodiscard]] Outcome write_produced(std::string_view name, const Producer &produce) const;
  // Makes a copy of `source` (links followed), its bytes and permission bits,
  // the file `name` in the folder.
  [[nodiscard]] Outcome copy_in(const std::filesystem::path &source, std::string_view name) const;
  // Whether the folder holds a regular file `name` (one path component; a
  // link is no file of the folder). Nothing is opened.
  [[nodiscard]] bool has_file(std::string_view name) const;

private:
  // A new file of the folder, open for writing, under a temporary name.
  struct Temporary {
    int fd;
    std::string name;
  };

  OutputFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

  [[nodiscard]] Outcome remove_temporaries() const;
  // Whether `name` is already a file of ours holding exactly the bytes that
  // `produce` gives.
  // `size`, when known, spares reading a file of another size.
  [[nodiscard]] bool holds(const std::string &name, const Producer &produce,
                           std::optional<std::uintmax_t> size) const;
  [[nodiscard]] Outcome write_produced(std::string_view name, const Producer &produce,
                                       std::optional<std::uintmax_t> size) const;
  [[nodiscard]] tl::expected<Temporary, CommandError> create_temporary() const;
  // Closes the temporary and, when `error` is 0 and the close worked, renames
  // it to `name`; otherwise removes it and returns the first failure.
  [[nodiscard]] Outcome commit(const Temporary &temporary, std::string_view name, int error) const;

  int fd_ = -1;
  std::filesystem::path path_;
};

} // namespace orlume
