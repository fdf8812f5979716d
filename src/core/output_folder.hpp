// The output folder must be ours before anything is written into it or sent
// from it: its default lies in the shared /tmp.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/file_identity.hpp"
#include "core/text_sink.hpp"

namespace orlume {

// An output folder that orlume refuses to write into or send, because someone
// else could have put it there or could change what is in it, or because
// push finds nothing built there.
struct UnsafeOutputDir {
  std::filesystem::path path;
  std::string reason;

  [[nodiscard]] std::string message() const;
};

// The names of the regular files of the folder open as `folder` that
// `wanted` keeps; `error` is the errno of a failed listing, or 0.
[[nodiscard]] std::vector<std::string>
regular_files_of(int folder, const std::function<bool(std::string_view)> &wanted, int &error);
// Whether the folder open as `folder` holds a regular file `name` (one path
// component; a link is no file of the folder). Nothing is opened.
[[nodiscard]] bool has_regular_file(int folder, std::string_view name);

// The site's folder, held open from its check to the last file written, so
// that every write lands in the folder that was checked, whatever happens to
// its path meanwhile. Every file of a build goes through `write` or `copy_in`.
class OutputFolder {
public:
  // What to do when the folder does not exist: a build makes it, push has
  // nothing to send.
  enum class Missing { Create, Refuse };

  // Creates the folder when missing and asked to (0755 less the umask), then
  // opens it without following a link and checks the opened folder: a real
  // folder (no symbolic link) owned by this user that neither its group nor
  // other users can write to. Then takes the folder's lock, waiting for
  // another orlume that holds it (saying so on `notices`, when given), and
  // removes the temporaries that an interrupted build left. The lock lasts as
  // long as the object.
  [[nodiscard]] static tl::expected<OutputFolder, CommandError>
  open(const std::filesystem::path &output_dir, Missing missing = Missing::Create,
       std::FILE *notices = nullptr);

  OutputFolder(OutputFolder &&other) noexcept;
  OutputFolder &operator=(OutputFolder &&other) noexcept;
  OutputFolder(const OutputFolder &) = delete;
  OutputFolder &operator=(const OutputFolder &) = delete;
  ~OutputFolder();

  // The path it was opened with, as given (trailing slash kept).
  [[nodiscard]] const std::filesystem::path &path() const { return path_; }

  // Makes what `contents` gives the contents of the file `name` (one path
  // component) in the folder, with mode 0644, creating or replacing it (a
  // link of that name is replaced, not followed). `contents` runs once to
  // compare with the file there, which is left as it is when it holds these
  // bytes with that mode already, and once more to write them when they
  // differ; so contents too large to hold are never held. On failure the file
  // keeps what it held.
  [[nodiscard]] Outcome write(std::string_view name, const Produce &contents) const;
  // Makes a copy of the regular file open as `source` the file `name` in the
  // folder, in the same way: its bytes, and its permission bits without
  // setuid, setgid, sticky, and write for the group and others.
  [[nodiscard]] Outcome copy_in(int source, std::string_view name) const;
  // The names of the regular files of the folder that end with `suffix`.
  [[nodiscard]] std::vector<std::string> file_names(std::string_view suffix) const;
  // The identity of the regular file `name` of the folder (a link is none).
  [[nodiscard]] std::optional<FileIdentity> identity(std::string_view name) const;
  // A new descriptor of the folder that a program started now inherits, so
  // that it holds the folder's lock until it ends.
  [[nodiscard]] tl::expected<int, CommandError> inheritable_handle() const;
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

  [[nodiscard]] Outcome lock(std::FILE *notices) const;
  [[nodiscard]] Outcome remove_temporaries() const;
  // Whether `name` is already a file of ours with `mode` holding exactly the
  // bytes that `contents` gives. `size`, when known, spares reading a file of
  // another size.
  [[nodiscard]] bool holds(const std::string &name, const Produce &contents,
                           std::optional<std::uintmax_t> size, mode_t mode) const;
  [[nodiscard]] tl::expected<Temporary, CommandError> create_temporary() const;
  // Gives the temporary `mode`, closes it and, when `error` is 0 and all that
  // worked, renames it to `name`; otherwise removes it and returns the first
  // failure.
  [[nodiscard]] Outcome commit(const Temporary &temporary, std::string_view name, mode_t mode,
                               int error) const;

  int fd_ = -1;
  std::filesystem::path path_;
};

} // namespace orlume
