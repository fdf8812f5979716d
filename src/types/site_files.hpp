// What each file of the site was written from in one build. The site is flat,
// so two sources can give one name; the last one wins, and the loss is said.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orlume {

class SiteFiles {
public:
  // Warnings go to `warnings`, naming files as `output_dir` followed by
  // their name.
  SiteFiles(std::filesystem::path output_dir, std::FILE *warnings)
      : output_dir_(std::move(output_dir)), warnings_(warnings) {}

  // `source` (as "the image PATH") gives the file `name`; when another source
  // of this build gave it before, says on the warnings stream that this one
  // replaces it.
  void wrote(std::string_view name, std::string source);
  // Whether some source of this build gave the file `name`.
  [[nodiscard]] bool has(std::string_view name) const;

private:
  std::filesystem::path output_dir_;
  std::FILE *warnings_;
  std::unordered_map<std::string, std::string> sources_;
};

} // namespace orlume
