#include "obsidian/links.hpp"

#include <string>

#include "core/markdown_options.hpp"
#include "core/utf8.hpp"
#include "markdown/parser.hpp"
#include "obsidian/vault.hpp"

namespace obsidian {
namespace {

constexpr std::string_view SEPARATOR =
    "\n=============================================================\n\n";

void add_inline_links(std::string_view text, const std::string &note, LinkSet &links) {
  markdown::Parser parser(text, orlume::MARKDOWN_OPTIONS);
  for (const markdown::Event &event : parser) {
    if (event.kind == markdown::EventKind::Start && event.tag.kind() == markdown::TagKind::Link &&
        event.tag.link_type() == markdown::LinkType::Inline) {
      links.insert(NoteLink{note, std::string(event.tag.destination())});
    }
  }
}

// Progress and report lines: a terminal that went away does not stop the check.
void write_text(std::FILE *out, std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), out);
}

std::string report_line(const NoteLink &link, const ProbeOutcome &outcome) {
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

tl::expected<LinkSet, orlume::CommandError> collect_links(const std::filesystem::path &notes_root) {
  LinkSet links;
  NoteWalk walk = walk_notes(notes_root);
  NoteReader reader(notes_root);
  for (const NoteEntry &entry : walk) {
    const tl::expected<std::optional<std::string>, orlume::IoError> content =
        reader.read_note(entry.path);
    if (!content) {
      return tl::unexpected(content.error());
    }
    if (!*content) {
      continue; // no longer a note file: passed over, as the walk does
    }
    add_inline_links(**content, orlume::to_text_lossy(entry.file_name), links);
  }
  // Notes the walk could not reach (no descriptors left, a failing disk)
  // would be links left unchecked without a word.
  if (walk.error()) {
    return tl::unexpected(*walk.error());
  }
  return links;
}

orlume::Outcome check_links(const std::filesystem::path &notes_root, const Prober &probe,
                            std::FILE *out) {
  const tl::expected<LinkSet, orlume::CommandError> links = collect_links(notes_root);
  if (!links) {
    return tl::unexpected(links.error());
  }
  write_text(out, SEPARATOR);
  const std::string total = std::to_string(links->size());
  std::size_t count = 0;
  for (const NoteLink &link : *links) {
    ++count;
    write_text(out, "\r" + std::to_string(count) + "/" + total);
    (void)std::fflush(out); // the counter shows while the probe waits
    const ProbeOutcome outcome = probe(link.url);
    if (!outcome || *outcome != HTTP_OK) {
      write_text(out, report_line(link, outcome));
    }
  }
  (void)std::fflush(out);
  return {};
}

orlume::Outcome check_links(const std::filesystem::path &notes_root, const ProbeSettings &settings,
                            std::FILE *out) {
  return check_links(
      notes_root,
      [&settings](std::string_view destination) { return probe_link(destination, settings); }, out);
}

} // namespace obsidian
