/*
 * Runs child programs and captures what they print, and gives tests throwaway folders, file
 * helpers and ways to run short of descriptors. run_process prepares the argument and environment
 * strings, forks, drains both pipes until they close and only then reaps the child, so a child
 * with much output cannot block against a waiting parent. The folder and descriptor types undo in
 * their destructors what their constructors did, and ignore errors there.
 */
#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char **environ; // NOLINT(readability-redundant-declaration)

namespace orlume::testing {
namespace {

// Reads errno, so it must be called straight after the call that failed, before anything else can
// overwrite it.
[[noreturn]] void fail(const char *what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::vector<std::string> child_environment(const ProcessOptions &options) {
  std::vector<std::string> env;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (options.path_variable && text.starts_with("PATH=")) {
      continue;
    }
    env.emplace_back(text);
  }
  if (options.path_variable) {
    env.push_back("PATH=" + *options.path_variable);
  }
  return env;
}

// The result borrows the buffers of `texts`, which must outlive it and stay unchanged; execve
// needs the closing null pointer to find the end.
std::vector<char *> pointers(std::vector<std::string> &texts) {
  std::vector<char *> result;
  result.reserve(texts.size() + 1);
  for (std::string &text : texts) {
    result.push_back(text.data());
  }
  result.push_back(nullptr);
  return result;
}

// Reads the two pipes as the child writes them, until both are closed.
void read_both(int out_fd, int err_fd, std::string &out, std::string &err) {
  // Both pipes are polled together: reading one to its end first could hang, with the child
  // blocked on the other once that pipe is full.
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string *, 2> sinks{&out, &err};
  int open_count = 2;
  std::array<char, 4096> buffer{};
  while (open_count > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail("poll");
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      const ssize_t count = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (count > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(count));
        continue;
      }
      ::close(fds[i].fd);
      // poll skips entries with a negative descriptor, so the other pipe can go on alone.
      fds[i].fd = -1;
      --open_count;
    }
  }
}

} // namespace

ProcessResult run_process(const std::filesystem::path &program,
                          const std::vector<std::string> &args, const ProcessOptions &options) {
  std::vector<std::string> argv_texts{program.string()};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts = child_environment(options);
  std::vector<char *> argv = pointers(argv_texts);
  std::vector<char *> envp = pointers(env_texts);
  const std::string working_dir = options.working_dir.string();

  std::array<int, 2> out_pipe{};
  std::array<int, 2> err_pipe{};
  // O_CLOEXEC closes the original descriptors at exec, while the copies made by dup2 stay open. A
  // leftover write end would delay end of file after the program closes its output.
  if (::pipe2(out_pipe.data(), O_CLOEXEC) != 0 || ::pipe2(err_pipe.data(), O_CLOEXEC) != 0) {
    fail("pipe2");
  }
  const pid_t child = ::fork();
  if (child < 0) {
    fail("fork");
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    if (options.close_stdout) {
      ::close(STDOUT_FILENO);
    }
    if (options.close_stderr) {
      ::close(STDERR_FILENO);
    }
    // The folder changes before exec, so a relative program path is resolved from working_dir.
    // Status 126 means the folder could not be entered, 127 that the program could not be started.
    if (::chdir(working_dir.c_str()) != 0) {
      ::_exit(126);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  ProcessResult result;
  // The parent has closed its own write ends by now; with one still open, end of file would never
  // come.
  read_both(out_pipe[0], err_pipe[0], result.out, result.err);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      fail("waitpid");
    }
  }
  // A child killed by SIGKILL, signal 9, gives 128 + 9 = 137, as a shell reports it.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orlume-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    fail("mkdtemp");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Restore access first, so that folders made unreadable by a test go too.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator yields a folder before it descends, so access is back in time for the next
    // increment. Symbolic links are left out because permissions would follow them and change a
    // folder elsewhere.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> list_dir(const std::filesystem::path &dir) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string take_written(std::FILE *stream) {
  // The position after the last write serves as the length, so the stream must still stand at its
  // end.
  std::string text(static_cast<std::size_t>(std::ftell(stream)), '\0');
  std::rewind(stream);
  text.resize(std::fread(text.data(), 1, text.size(), stream));
  (void)std::fclose(stream);
  return text;
}

std::string read_file(const std::filesystem::path &file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    throw std::runtime_error("cannot read " + file.string());
  }
  std::ostringstream content;
  content << stream.rdbuf();
  return content.str();
}

void write_file(const std::filesystem::path &file, const std::string &content) {
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream << content;
  if (!stream) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

bool grant_write_by_access_list(const std::filesystem::path &dir, unsigned uid) {
  // The kernel's xattr form of an access list: a version, then entries of
  // (tag, permissions, id) in tag order; the mask becomes the group bits.
  constexpr std::uint32_t VERSION = 2;
  constexpr std::uint32_t NO_ID = 0xFFFFFFFF;
  // Two 16-bit fields and one 32-bit field fill 8 bytes without padding, so five entries after the
  // 4-byte version make 44 bytes.
  struct Entry {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id;
  };
  const std::array<Entry, 5> entries{{
      {0x01, 7, NO_ID}, // owner
      {0x02, 7, uid},   // the named user
      {0x04, 5, NO_ID}, // owning group
      {0x10, 7, NO_ID}, // mask
      {0x20, 5, NO_ID}, // others
  }};
  std::array<char, sizeof(VERSION) + sizeof(entries)> value{};
  std::memcpy(value.data(), &VERSION, sizeof(VERSION));
  std::memcpy(value.data() + sizeof(VERSION), entries.data(), sizeof(entries));
  return ::setxattr(dir.c_str(), "system.posix_acl_access", value.data(), value.size(), 0) == 0;
}

bool can_switch_user() {
  return ::geteuid() == 0;
}

// Only the soft limit moves; the hard one is kept, so the destructor can raise the soft limit
// again without privileges.
DescriptorLimit::DescriptorLimit(unsigned long soft) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    throw std::runtime_error("cannot read the descriptor limit");
  }
  saved_ = limit.rlim_cur;
  limit.rlim_cur = soft;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    throw std::runtime_error("cannot lower the descriptor limit");
  }
}

DescriptorLimit::~DescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = saved_;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// limit_ is declared before taken_, so the limit of 64 is in force when the loop opens files until
// open fails. Closing the last `spare` of them then leaves that many free.
DescriptorsTaken::DescriptorsTaken(int spare) {
  for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY)) {
    taken_.push_back(fd);
  }
  for (; spare > 0 && !taken_.empty(); --spare) {
    ::close(taken_.back());
    taken_.pop_back();
  }
}

DescriptorsTaken::~DescriptorsTaken() {
  for (const int fd : taken_) {
    ::close(fd);
  }
}

} // namespace orlume::testing
