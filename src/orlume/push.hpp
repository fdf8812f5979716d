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
// The folder must exist and pass the output folder's checks; a build that is
// writing it is waited for (said on `err`), and rsync holds the folder's lock
// until it ends, so that no build changes the site while it is sent.
[[nodiscard]] Outcome push_site(const std::filesystem::path &output_dir,
                                std::string_view destination, std::FILE *out, std::FILE *err);

} // namespace orlume
