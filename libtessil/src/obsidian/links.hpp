// orlume checkhealth: the inline links of the notes, probed one by one.
#pragma once

#include <filesystem>

#include "core/error.hpp"

namespace obsidian {

// Probes every inline link of the notes below `notes_root` and reports on
// standard output those that do not answer 200. Fails only on an unreadable note.
[[nodiscard]] orlume::Outcome check_links(const std::filesystem::path &notes_root);

} // namespace obsidian
