// Tags: a "#" followed by letters, digits, "-" and "_".
#pragma once

#include <memory>
#include <string_view>
#include <vector>

namespace orlume {

inline constexpr std::string_view TAG_PATTERN = R"(#[\p{L}\p{N}\-_]+)";

// The tags that keep a note out of the lists: a draft, and a page of the
// site (which also shows no chip for it).
inline constexpr std::string_view DRAFT_TAG = "#Draft";
inline constexpr std::string_view PAGE_TAG = "#Page";

// TAG_PATTERN compiled once (PCRE2, UTF and Unicode properties, JIT when
// available); texts must be valid UTF-8.
class TagFinder {
public:
  TagFinder();
  ~TagFinder();
  TagFinder(const TagFinder &) = delete;
  TagFinder &operator=(const TagFinder &) = delete;

  // Appends every match in `text`, left to right, without overlaps, "#"
  // included; the views point into `text`.
  void find(std::string_view text, std::vector<std::string_view> &tags) const;

private:
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

} // namespace orlume
