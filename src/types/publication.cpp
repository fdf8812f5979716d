/*
 * Turns a note into a publication: the reader supplies the text, a line scan takes the dates, one
 * Markdown parse collects tags and footnotes, and the text then moves into the result. The other
 * methods work out names, paths and the draft or page state on demand from what was stored, so
 * these are not kept twice.
 */
#include "types/publication.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/markdown_options.hpp"
#include "markdown/parser.hpp"
#include "obsidian/vault.hpp"
#include "types/note_names.hpp"

namespace orlume {
namespace {

bool contains(std::string_view line, std::string_view needle) {
  return line.find(needle) != std::string_view::npos;
}

// The text after the first "=", which the callers know is there.
std::string value_of(std::string_view line) {
  // Nothing is trimmed: "date = 2024-05-01" gives " 2024-05-01", leading space included.
  return std::string(line.substr(line.find('=') + 1));
}

// A plain line scan rather than the parser's metadata block: a "+++" line
// anywhere opens or closes a section, not only at the top of the note.
PostMetadata read_front_matter(std::string_view content) {
  PostMetadata metadata;
  bool inside = false;
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    // The last line has no line feed and must end the loop here: `end + 1` would wrap to 0, remove
    // nothing and repeat the line forever.
    if (end == std::string_view::npos) {
      content = {};
    } else {
      content.remove_prefix(end + 1);
      if (line.ends_with('\r')) {
        line.remove_suffix(1);
      }
    }
    // Only a line that is exactly "+++" counts. A section left open runs to the end of the note.
    if (line == "+++") {
      inside = !inside;
    } else if (inside) {
      // A line holding both keys is an update line.
      if (contains(line, "updated = ") || contains(line, "updated=")) {
        metadata.updated = value_of(line);
      } else if (contains(line, "date = ") || contains(line, "date=")) {
        // A later line overwrites an earlier one, so the last date in any section wins.
        metadata.date = value_of(line);
      }
    }
  }
  return metadata;
}

// The comparison is exact, so upper and lower case differ.
bool has_tag(const std::vector<std::string> &tags, std::string_view tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

} // namespace

// The tags of the text outside code blocks, and the text runs of the footnote
// definitions, in document order: one parse serves both.
void find_tags_and_footnotes(std::string_view content, const TagFinder &tag_finder,
                             std::vector<std::string> &tags, std::vector<Footnote> &footnotes) {
  std::vector<std::string_view> found;
  bool in_code_block = false;
  bool in_wiki_target = false;      // "[[Note#Titre]]" shows its target, which names no tag
  std::optional<std::string> label; // set inside a definition
  for (const markdown::Event &event : markdown::Parser(content, MARKDOWN_OPTIONS)) {
    const bool starts = event.kind == markdown::EventKind::Start;
    const bool ends = event.kind == markdown::EventKind::End;
    const markdown::TagKind kind = event.tag.kind();
    if ((starts || ends) && kind == markdown::TagKind::CodeBlock) {
      in_code_block = starts;
    } else if ((starts || ends) &&
               (kind == markdown::TagKind::Link || kind == markdown::TagKind::Image)) {
      // Any link or image end clears this, and so does the start of one that is not a wiki link,
      // whose text is searched for tags.
      in_wiki_target = starts && event.tag.link_type() == markdown::LinkType::Wiki;
    } else if (starts && event.tag.kind() == markdown::TagKind::FootnoteDefinition) {
      label = std::string(event.tag.label());
    } else if (ends && event.tag.kind() == markdown::TagKind::FootnoteDefinition) {
      label.reset();
    } else if (event.kind == markdown::EventKind::Text) {
      if (!in_code_block && !in_wiki_target) {
        found.clear();
        tag_finder.find(event.text, found);
        // The views in `found` become strings of their own here, so `tags` does not depend on the
        // event's text. Duplicates are kept.
        tags.insert(tags.end(), found.begin(), found.end());
      }
      // Independent of the tag test above, so code inside a definition is recorded too. A
      // definition with several text runs gives several entries under the same label.
      if (label) {
        footnotes.push_back({*label, std::string(event.text)});
      }
    }
  }
}

std::string_view message(PublicationError error) {
  switch (error) {
  case PublicationError::EmptyDate:
    return "Pas de date";
  case PublicationError::EmptyTag:
    return "Pas de tag";
  }
  // Reached only by a value outside the enumeration. Without a `default`, compilers can warn when
  // a new error has no case.
  return "";
}

std::string Publication::title() const {
  return note_title(file_name);
}

std::string Publication::site_link() const {
  // The qualifier is needed: inside the class, the plain name finds this method and hides the free
  // function.
  return orlume::site_link(path);
}

std::filesystem::path Publication::output_file(const std::filesystem::path &output_dir) const {
  return output_dir / page_file_name(path);
}

bool Publication::is_draft() const {
  return has_tag(tags, DRAFT_TAG);
}

bool Publication::is_page() const {
  return has_tag(tags, PAGE_TAG);
}

// There are three outcomes: an error for a failed read or a missing date or tag, an empty optional
// when the reader gives no text, and otherwise the publication.
tl::expected<std::optional<Publication>, CommandError> from_note(const std::filesystem::path &path,
                                                                 obsidian::NoteReader &reader,
                                                                 const TagFinder &tag_finder,
                                                                 FileIdentity *identity) {
  auto read = reader.read_note(path, identity);
  if (!read) {
    return tl::unexpected(CommandError(read.error()));
  }
  if (!*read) {
    return std::nullopt;
  }
  std::string &content = **read;
  Publication publication;
  publication.path = path;
  publication.metadata = read_front_matter(content);
  publication.file_name = note_file_name(path);
  find_tags_and_footnotes(content, tag_finder, publication.tags, publication.footnotes);
  // Moved only after both scans, which read `content`; any further step that needs the text
  // belongs above this line or must use `publication.content`.
  publication.content = std::move(content);
  // The date is tested first, so a note lacking both date and tags reports the date.
  if (publication.metadata.date.empty()) {
    return tl::unexpected(CommandError(PublicationError::EmptyDate));
  }
  if (publication.tags.empty()) {
    return tl::unexpected(CommandError(PublicationError::EmptyTag));
  }
  return publication;
}

} // namespace orlume
