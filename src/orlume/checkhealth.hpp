// orlume checkhealth: the inline links of the notes, probed one by one.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/error.hpp"
#include "obsidian/probe.hpp"

namespace orlume {

// What tells the outcome of one destination: `obsidian::probe_link` in the
// program.
using Prober = std::function<obsidian::ProbeOutcome(std::string_view destination)>;

// Collects the links of the notes below `notes_root`, then prints on `out` the
// separator and, for each link in turn, the progress text "\r{k}/{N}" (flushed
// before the probe) and a report line unless it answered 200. Fails only on an
// unreadable note, before anything is printed.
[[nodiscard]] Outcome check_health(const std::filesystem::path &notes_root, const Prober &probe,
                                   std::FILE *out);

// The same with the program's probe.
[[nodiscard]] Outcome check_health(const std::filesystem::path &notes_root,
                                   const obsidian::ProbeSettings &settings, std::FILE *out);

} // namespace orlume
