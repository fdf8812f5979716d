#include "orlume/push.hpp"

#include "core/output_folder.hpp"

#include <spawn.h>

#include <array>
#include <string>

extern char **environ; // NOLINT(readability-redundant-declaration): POSIX gives no header for it

namespace orlume {

Outcome push_site(const std::filesystem::path &output_dir, std::string_view destination,
                  std::FILE *out) {
  // What is sent must be what we built, not what someone else put there.
  if (Outcome safe = check_output_dir(output_dir); !safe) {
    return safe;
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
  if (failure != 0) {
    return tl::unexpected(IoError::from_errno(failure));
  }
  // The transfer outlives us; its status is never looked at.
  (void)std::fputs("Envoi des données...\n", out); // progress: rsync is started either way
  return {};
}

} // namespace orlume
