// One note as the site build sees it: its text, front-matter dates, tags and
// footnote texts, and the names derived from its file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/error.hpp"
#include "obsidian/vault.hpp"
#include "types/tags.hpp"

namespace orlume {

// Why a note cannot be published; the values are part of the record format.
enum class PublicationError { EmptyDate = 0, EmptyTag = 1 };

// "Pas de date", "Pas de tag".
[[nodiscard]] std::string_view message(PublicationError error);

// The front-matter values, exactly as written after the "=" of their line:
// spaces and quotation marks stay; the date formatting reads them later.
struct PostMetadata {
  std::string date;                   // the last date line's value; empty when none
  std::optional<std::string> updated; // the last update line's value

  friend bool operator==(const PostMetadata &, const PostMetadata &) = default;
};

// One run of text of a footnote definition, with the definition's label. A
// definition broken by emphasis or a link gives several, in document order.
struct Footnote {
  std::string label;
  std::string text;

  friend bool operator==(const Footnote &, const Footnote &) = default;
};

// Built by from_note and not changed afterwards: a valid record has a non-empty
// date and at least one tag.
struct Publication {
  std::filesystem::path path;      // as the note walk gave it
  std::vector<std::string> tags;   // "#" included, in order, duplicates kept
  std::vector<Footnote> footnotes; // in document order
  std::string content;             // the whole note, front matter included
  std::string file_name;           // note_file_name(path): invalid UTF-8 as U+FFFD
  PostMetadata metadata;

  // The note's names by the rules of note_names.hpp: note_title of
  // file_name ("Mon billet"), site_link of path ("/Mon billet.html"), and
  // page_file_name of path in `output_dir` ("…/Mon billet.html").
  [[nodiscard]] std::string title() const;
  [[nodiscard]] std::string site_link() const;
  [[nodiscard]] std::filesystem::path output_file(const std::filesystem::path &output_dir) const;
  // Exact, case-sensitive tag matches.
  [[nodiscard]] bool is_draft() const;
  [[nodiscard]] bool is_page() const;
};

// The tags of the text outside code blocks, and the text runs of the footnote
// definitions, in document order, appended to `tags` and `footnotes`.
void find_tags_and_footnotes(std::string_view content, const TagFinder &tag_finder,
                             std::vector<std::string> &tags, std::vector<Footnote> &footnotes);

// Reads (through `reader`) and checks the note at `path`. Fails with the
// read's I/O error, then with PublicationError::EmptyDate, then EmptyTag;
// nothing when the path is no longer a regular file (see NoteReader).
// `tag_finder` is taken from the caller so that the pattern is compiled once
// per build, not per note. `identity`, when given, receives the identity of
// the file read.
[[nodiscard]] tl::expected<std::optional<Publication>, CommandError>
from_note(const std::filesystem::path &path, obsidian::NoteReader &reader,
          const TagFinder &tag_finder, FileIdentity *identity = nullptr);

} // namespace orlume
