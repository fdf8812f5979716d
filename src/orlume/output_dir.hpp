// The output folder must be ours before anything is written into it or sent
// from it: its default lies in the shared /tmp.
#pragma once

#include <filesystem>

#include "core/error.hpp"

namespace orlume {

// Success when `output_dir` does not exist (it will be created), or is a real
// folder (no symbolic link) owned by this user that others cannot write to.
[[nodiscard]] Outcome check_output_dir(const std::filesystem::path &output_dir);

} // namespace orlume
