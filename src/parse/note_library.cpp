/*
 * Indexes the paths of a build's notes by name, and reads a note's headings and block ids when its
 * name is first looked up. Adding a note appends its path to one string and puts its index in a
 * set that hashes and compares through that string. Finding one records its path as used, then
 * parses its text and keeps the result until a later note of the same name is added. The free
 * functions split a link's target, match it against what was read, and hand over the used paths
 * with their identities.
 */
#include "parse/note_library.hpp"

#include <algorithm>

#include "core/markdown_options.hpp"
#include "core/utf8.hpp"
#include "markdown/parser.hpp"
#include "parse/obsidian.hpp"
#include "types/note_names.hpp"

namespace orlume {
namespace {

using markdown::EventKind;
using markdown::TagKind;

// A heading's text as an author types it in a link: ASCII letters lowered,
// curly quotes straight, white space one space, none at either end.
std::string heading_key(std::string_view text) {
  std::string key;
  key.reserve(text.size());
  bool space = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // U+2018 and U+2019 are E2 80 98 and 99, U+201C and U+201D E2 80 9C and 9D.
    if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80') {
      const char last = text[i + 2];
      if (last == '\x98' || last == '\x99' || last == '\x9C' || last == '\x9D') {
        c = last == '\x98' || last == '\x99' ? '\'' : '"';
        // Skips the last two of the quote's three bytes; the loop's own step passes the first.
        i += 2;
      }
    }
    if (c == ' ' || c == '\t' || c == '\n') {
      // The space is only pending here and is written before the next other character, so a run
      // shrinks to one and the end gets none: "  Mon   Titre " gives "mon titre".
      space = !key.empty();
      continue;
    }
    if (space) {
      key.push_back(' ');
      space = false;
    }
    key.push_back(ascii_lower(c));
  }
  return key;
}

// Where the walk of a note's events is: in a heading (and its text so
// far), a footnote definition, an image.
struct Walk {
  std::string heading;
  bool in_heading = false;
  int in_footnote = 0;
  int in_image = 0;
};

// Takes start and end events alone, since any kind but Start counts as a step of -1. Footnotes and
// images are counted as depths, which return to zero once each start has met its end.
void take_tag(const markdown::Event &event, Walk &walk, LibraryNote &note) {
  const int step = event.kind == EventKind::Start ? 1 : -1;
  switch (event.tag.kind()) {
  case TagKind::Heading:
    if (step < 0 && walk.in_heading) {
      // A heading is listed only at its end, so one that the hide marker cuts short is left out.
      // One whose runs were all skipped is still listed, as an empty text.
      note.headings.push_back(std::move(walk.heading));
    }
    // Also brings the string back to a known state after the move above.
    walk.heading.clear();
    walk.in_heading = step > 0;
    break;
  case TagKind::FootnoteDefinition:
    walk.in_footnote += step;
    break;
  case TagKind::Image:
    walk.in_image += step;
    break;
  default:
    break;
  }
  if (step > 0 && !event.tag.block_id().empty()) {
    note.block_ids.emplace_back(event.tag.block_id());
  }
}

// The headings as the note's page shows them (the plain-text runs of each
// that hold no tag, up to the hide marker) and its block ids.
void read_structure(std::string_view content, const TagFinder &tag_finder, LibraryNote &note) {
  std::vector<std::string_view> found;
  Walk walk;
  for (const markdown::Event &event : markdown::Parser(content, MARKDOWN_OPTIONS)) {
    if (event.kind == EventKind::Start || event.kind == EventKind::End) {
      take_tag(event, walk, note);
      continue;
    }
    if (event.kind != EventKind::Text) {
      continue;
    }
    if (event.text == HIDE_MARKER) {
      return; // nothing after it is shown
    }
    found.clear();
    tag_finder.find(event.text, found);
    // Mirrors what the page does with a heading: an image's text is its description, and a run
    // that holds a tag is dropped whole.
    if (walk.in_heading && walk.in_footnote == 0 && walk.in_image == 0 && found.empty()) {
      walk.heading.append(event.text);
    }
  }
}

} // namespace

// The parts are views into `target`, whose characters must outlive the result.
WikiTarget split_wiki_target(std::string_view target) {
  WikiTarget split;
  const std::size_t hash = target.find('#');
  split.note = target.substr(0, hash);
  if (hash == std::string_view::npos) {
    return split;
  }
  std::string_view fragment = target.substr(hash + 1);
  // "Note#" and "Note#^" name no part, so they count as links to the whole note.
  split.has_fragment = !fragment.empty() && fragment != "^";
  if (fragment.starts_with('^')) {
    split.block = fragment.substr(1);
    return split;
  }
  // For "Note#A#B" the fragment is "A#B", its last "#" is at 1, and "B" remains.
  if (const std::size_t last = fragment.rfind('#'); last != std::string_view::npos) {
    fragment.remove_prefix(last + 1);
  }
  split.heading = fragment;
  return split;
}

// The exact text is tried first, so that "Titre" finds itself even when "titre" stands before it.
// Failing that, the first heading with the same key wins. The pointer leads into `headings` and
// lasts no longer than its element.
const std::string *find_heading(const std::vector<std::string> &headings, std::string_view wanted) {
  const auto same = std::find(headings.begin(), headings.end(), wanted);
  if (same != headings.end()) {
    return &*same;
  }
  const std::string key = heading_key(wanted);
  const auto alike =
      std::find_if(headings.begin(), headings.end(),
                   [&key](const std::string &text) { return heading_key(text) == key; });
  return alike == headings.end() ? nullptr : &*alike;
}

bool has_part(const LibraryNote &note, const WikiTarget &target) {
  if (!target.block.empty()) {
    // Block ids must match exactly, letter case included, unlike headings.
    return std::find(note.block_ids.begin(), note.block_ids.end(), target.block) !=
           note.block_ids.end();
  }
  return !target.has_fragment || find_heading(note.headings, target.heading) != nullptr;
}

NoteLibrary::NoteLibrary(const TagFinder &tag_finder, Read read)
    : tag_finder_(tag_finder), read_(std::move(read)),
      by_name_(0, NameHash{this}, NameEqual{this}) {}

std::size_t NoteLibrary::NameHash::operator()(std::string_view name) const {
  return std::hash<std::string_view>{}(name);
}

// An index hashes as the name it stands for, so a lookup by text reaches the same bucket as the
// stored index.
std::size_t NoteLibrary::NameHash::operator()(std::uint32_t note) const {
  return (*this)(library->name_of(note));
}

bool NoteLibrary::NameEqual::operator()(std::uint32_t a, std::uint32_t b) const {
  return library->name_of(a) == library->name_of(b);
}

bool NoteLibrary::NameEqual::operator()(std::string_view a, std::uint32_t b) const {
  return a == library->name_of(b);
}

bool NoteLibrary::NameEqual::operator()(std::uint32_t a, std::string_view b) const {
  return library->name_of(a) == b;
}

// The view looks into `text_`, which may move when it grows: it holds only until the next add().
std::string_view NoteLibrary::name_of(std::uint32_t note) const {
  return std::string_view(text_).substr(notes_[note].name_at, notes_[note].name_size);
}

std::string_view NoteLibrary::path(std::size_t at) const {
  return std::string_view(text_).substr(notes_[at].path_at, notes_[at].path_size);
}

bool NoteLibrary::add(std::string_view path) {
  // The name is the start of the note's file name.
  const std::size_t name_size = wiki_name(path).size();
  const std::size_t slash = path.rfind('/');
  const std::size_t file_at = slash == std::string_view::npos ? 0 : slash + 1;
  // With 100 bytes already in `text_`, "Voyage/Mon billet.md" gives a path at 100 of size 20 and a
  // name at 107 of size 10.
  const Note note{static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(path.size()),
                  static_cast<std::uint32_t>(text_.size() + file_at),
                  static_cast<std::uint32_t>(name_size)};
  text_.append(path);
  // Must come before the insertion below, which hashes and compares the new index through `notes_`
  // and `text_`.
  notes_.push_back(note);
  const auto index = static_cast<std::uint32_t>(notes_.size() - 1);
  const auto [at, added] = by_name_.insert(index);
  if (added) {
    return false;
  }
  // What was read belongs to the replaced note. Pointers that find() gave for this name end here.
  read_notes_.erase(std::string(name_of(index)));
  // The set keeps its element; the later note takes its place.
  by_name_.erase(at);
  by_name_.insert(index);
  return true;
}

bool NoteLibrary::has(std::string_view name) const {
  return by_name_.contains(name);
}

void NoteLibrary::for_each_name(const std::function<void(std::string_view)> &take) const {
  for (const std::uint32_t note : by_name_) {
    take(name_of(note));
  }
}

const LibraryNote *NoteLibrary::find(std::string_view name) {
  const auto found = by_name_.find(name);
  if (found == by_name_.end()) {
    return nullptr;
  }
  const std::string note_path(path(*found));
  // Recorded before the read, so a note that cannot be read counts as used too.
  if (std::find(used_.begin(), used_.end(), note_path) == used_.end()) {
    used_.push_back(note_path);
  }
  const std::string key(name);
  // A new name gets a null entry here, filled below or erased again when the read fails, so that
  // the next call tries once more.
  auto &note = read_notes_[key];
  if (!note) {
    std::optional<std::string> content = read_(note_path);
    if (!content) {
      read_notes_.erase(key);
      return nullptr;
    }
    note = std::make_unique<LibraryNote>();
    note->path = note_path;
    read_structure(*content, tag_finder_, *note);
  }
  return note.get();
}

std::optional<NoteText> NoteLibrary::read_text(const LibraryNote &note) const {
  std::optional<std::string> content = read_(note.path);
  if (!content) {
    return std::nullopt;
  }
  NoteText text{std::move(*content), {}};
  // Collected because the call fills both lists; only the footnotes are kept.
  std::vector<std::string> tags;
  find_tags_and_footnotes(text.content, tag_finder_, tags, text.footnotes);
  return text;
}

std::vector<std::string> NoteLibrary::take_used() {
  return std::exchange(used_, {});
}

NoteLibrary::Read read_through(obsidian::NoteReader &reader) {
  return [&reader](const std::string &path) -> std::optional<std::string> {
    auto content = reader.read_note(path);
    // Two things can be absent, the result and the text within it; either one gives nothing.
    return content && *content ? std::move(**content) : std::optional<std::string>();
  };
}

std::vector<std::pair<std::string, FileIdentity>> take_uses(NoteLibrary &library,
                                                            obsidian::NoteReader &reader) {
  std::vector<std::pair<std::string, FileIdentity>> uses;
  for (std::string &path : library.take_used()) {
    // The identity is taken before the path is moved away. A note without one is still listed,
    // with a default identity.
    const std::optional<FileIdentity> now = reader.identify(path);
    uses.emplace_back(std::move(path), now.value_or(FileIdentity{}));
  }
  return uses;
}

} // namespace orlume
