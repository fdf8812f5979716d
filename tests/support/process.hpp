// Test helpers: run a program and capture what it prints; temporary folders.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orlume::testing {

struct ProcessResult {
  int status = -1; // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::filesystem::path working_dir = ".";
  std::optional<std::string> path_variable; // PATH for the child; inherited when unset
  bool close_stdout = false;
  bool close_stderr = false;
};

ProcessResult run_process(const std::filesystem::path &program,
                          const std::vector<std::string> &args, const ProcessOptions &options = {});

// A fresh folder under the system's temporary directory, removed with everything
// in it (unreadable folders too) when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  [[nodiscard]] const std::filesystem::path &path() const { return path_; }

private:
  std::filesystem::path path_;
};

// The names of the entries of a folder, sorted.
std::vector<std::string> list_dir(const std::filesystem::path &dir);

// The soft limit on open descriptors, lowered while the object lives.
class DescriptorLimit {
public:
  explicit DescriptorLimit(unsigned long soft);
  ~DescriptorLimit();
  DescriptorLimit(const DescriptorLimit &) = delete;
  DescriptorLimit &operator=(const DescriptorLimit &) = delete;

private:
  unsigned long saved_ = 0;
};

// Every descriptor but `spare` of a limit of 64 taken while the object
// lives, so that the code under test runs out of them.
class DescriptorsTaken {
public:
  explicit DescriptorsTaken(int spare);
  ~DescriptorsTaken();
  DescriptorsTaken(const DescriptorsTaken &) = delete;
  DescriptorsTaken &operator=(const DescriptorsTaken &) = delete;

private:
  DescriptorLimit limit_{64};
  std::vector<int> taken_;
};

std::string read_file(const std::filesystem::path &file);
// What was written to `stream` (a std::tmpfile), which it then closes.
std::string take_written(std::FILE *stream);
// Gives the user `uid` write access to `dir` by a POSIX access list, as
// "setfacl -m u:UID:rwx" does; false when the file system has none.
bool grant_write_by_access_list(const std::filesystem::path &dir, unsigned uid);
// Whether this process may run programs as another user (it is root).
bool can_switch_user();
// The uid and gid of the unprivileged user that tests switch to.
constexpr unsigned UNPRIVILEGED_ID = 65534;
void write_file(const std::filesystem::path &file, const std::string &content);

} // namespace orlume::testing
