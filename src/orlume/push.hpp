// orlume push: hands the built site to rsync.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "core/error.hpp"

namespace orlume {

// Starts "rsync -avz OUTPUT_DIR DESTINATION" through the search path, with
// this process's directory, environment and standard streams, and returns
// without waiting for it. Prints "Envoi des données..." on `out` once it runs.
[[nodiscard]] Outcome push_site(const std::filesystem::path &output_dir,
                                std::string_view destination, std::FILE *out);

} // namespace orlume
