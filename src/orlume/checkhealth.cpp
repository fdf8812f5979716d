/*
 * Gathers the links of all notes first, then probes them one after another, so the total is known
 * before the first counter appears. The probe is passed in as a function, and the overload taking
 * settings only wraps the program's own probe and hands over. A bad link becomes a line of output,
 * not a failure of the command.
 */
#include "orlume/checkhealth.hpp"

#include <string>

#include "obsidian/links.hpp"

namespace orlume {
namespace {

constexpr std::string_view SEPARATOR =
    "\n=============================================================\n\n";

// Progress and report lines: a terminal that went away does not stop the check.
void write_text(std::FILE *out, std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), out);
}

std::string report_line(const obsidian::NoteLink &link, const obsidian::ProbeOutcome &outcome) {
  std::string line = "link " + link.note + " " + link.url + " : ";
  if (outcome) {
    line += std::to_string(*outcome);
  } else {
    line += "ERROR " + outcome.error();
  }
  line += '\n';
  return line;
}

} // namespace

Outcome check_health(const std::filesystem::path &notes_root, const Prober &probe, std::FILE *out) {
  const tl::expected<obsidian::LinkSet, CommandError> links = obsidian::collect_links(notes_root);
  if (!links) {
    return tl::unexpected(links.error());
  }
  write_text(out, SEPARATOR);
  const std::string total = std::to_string(links->size());
  std::size_t count = 0;
  for (const obsidian::NoteLink &link : *links) {
    ++count;
    write_text(out, "\r" + std::to_string(count) + "/" + total);
    (void)std::fflush(out); // the counter shows while the probe waits
    const obsidian::ProbeOutcome outcome = probe(link.url);
    // The first test guards the dereference in the second: a probe without a status is reported as
    // ERROR, a status such as 404 by its number.
    if (!outcome || *outcome != obsidian::HTTP_OK) {
      write_text(out, report_line(link, outcome));
    }
  }
  (void)std::fflush(out);
  return {};
}

Outcome check_health(const std::filesystem::path &notes_root,
                     const obsidian::ProbeSettings &settings, std::FILE *out) {
  // Capturing the settings by reference is enough, since the probe is only called before this call
  // returns.
  return check_health(
      notes_root,
      [&settings](std::string_view destination) {
        return obsidian::probe_link(destination, settings);
      },
      out);
}

} // namespace orlume
