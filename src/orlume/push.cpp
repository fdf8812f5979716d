#include "orlume/push.hpp"

#include "core/output_folder.hpp"

#include <spawn.h>
#include <unistd.h>

#include <array>
#include <string>

extern char **environ; // NOLINT(readability-redundant-declaration): POSIX gives no header for it

namespace orlume {

Outcome push_site(const std::filesystem::path &output_dir, std::string_view destination,
                  std::FILE *out, std::FILE *err) {
  // What is sent must be what we built, not what someone else put there, nor
  // a build half done: the folder's lock is held until rsync ends.
  tl::expected<OutputFolder, CommandError> folder =
      OutputFolder::open(output_dir, OutputFolder::Missing::Refuse, err);
  if (!folder) {
    return tl::unexpected(folder.error());
  }
  tl::expected<int, CommandError> lock = folder->inheritable_handle();
  if (!lock) {
    return tl::unexpected(lock.error());
  }
  std::string program = "rsync";
  std::string flags = "-avz";
  std::string source = output_dir.native(); // its trailing slash sends the contents
  std::string target(destination);
  std::array<char *, 5> argv{program.data(), flags.data(), source.data(), target.data(), nullptr};
  pid_t child = 0;
  // No shell: the arguments reach rsync as they are.
  const int failure =
      ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
  ::close(*lock);
  if (failure != 0) {
    return tl::unexpected(IoError::from_errno(failure));
  }
  // The transfer outlives us; its status is never looked at.
  (void)std::fputs("Envoi des données...\n", out); // progress: rsync is started either way
  return {};
}

} // namespace orlume
