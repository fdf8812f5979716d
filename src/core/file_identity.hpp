// What tells one state of a file from another without reading it, as make
// and git tell a changed file: its inode, size and times.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>

namespace orlume {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;

  friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

[[nodiscard]] inline FileIdentity identity_of(const struct stat &status) {
  const auto ns = [](const timespec &time) {
    return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
  };
  return {status.st_dev, status.st_ino, status.st_size, ns(status.st_mtim), ns(status.st_ctim)};
}

// File systems keep times in steps (a clock tick, a second, two on some), so
// a file changed within a step of the moment it was looked at may change
// again without its identity showing it: such an identity proves nothing.
inline constexpr std::chrono::seconds TIME_STEP_MARGIN{2};

// Now, in nanoseconds of the system clock: the clock of the file times.
[[nodiscard]] inline std::int64_t system_clock_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Whether `identity`, seen at `seen_at` (nanoseconds of the system clock),
// still shows any later change of the file.
[[nodiscard]] inline bool is_settled(const FileIdentity &identity, std::int64_t seen_at) {
  return identity.changed_ns + std::chrono::nanoseconds(TIME_STEP_MARGIN).count() < seen_at;
}

} // namespace orlume
