/*
 * Keeps the latest source of each site file name and warns when a name is given again.
 */
#include "types/site_files.hpp"

#include "core/utf8.hpp"

namespace orlume {

void SiteFiles::wrote(std::string_view name, std::string source) {
  // try_emplace leaves `source` unmoved when the name exists, so the lines below can still use it.
  auto [found, added] = sources_.try_emplace(std::string(name), std::move(source));
  if (added) {
    return;
  }
  const std::string line = "Warning: " + to_text_lossy(output_dir_.native()) + to_text_lossy(name) +
                           ": " + source + " replaces " + found->second + "\n";
  (void)std::fputs(line.c_str(), warnings_);
  found->second = std::move(source);
}

bool SiteFiles::has(std::string_view name) const {
  return sources_.contains(std::string(name));
}

} // namespace orlume
