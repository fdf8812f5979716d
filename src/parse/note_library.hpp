// The notes of a build that a link or an embed may name: what a page needs
// to know of another note (its headings, its block ids, its text to embed),
// read once, when first named.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/file_identity.hpp"
#include "obsidian/vault.hpp"
#include "types/publication.hpp"
#include "types/tags.hpp"

namespace orlume {

// What a link to a note needs of it, kept for the whole build once read.
struct LibraryNote {
  std::string path;
  std::vector<std::string> headings;  // the texts its page shows, in order
  std::vector<std::string> block_ids; // "^id" of its blocks, without the caret
};

// What an embed shows of a note. Read again for each embed: kept, the notes
// that links name would hold a vault's text through its whole build.
struct NoteText {
  std::string content;             // the whole note, front matter included
  std::vector<Footnote> footnotes; // as the note's own page has them
};

// What a wiki link or embed names: "Note", "Note#Titre", "#Titre",
// "Note#^bloc". A heading path "Note#A#B" names its last heading, "B".
struct WikiTarget {
  std::string_view note;     // empty for the note itself
  std::string_view heading;  // empty when none, or for a block
  std::string_view block;    // without the caret; empty when none
  bool has_fragment = false; // a "#" was written

  // The name of the note it leads to: its own, or `self` (the wiki_name of
  // the note that holds the link) when it names none ("#Titre").
  [[nodiscard]] std::string_view note_or(std::string_view self) const {
    return note.empty() ? self : note;
  }
};

[[nodiscard]] WikiTarget split_wiki_target(std::string_view target);

// The heading of `headings` that `wanted` names: the same text, or the same
// once ASCII letters are lowered, curly quotes made straight and runs of
// white space made one space, as an author types it. Null when none.
[[nodiscard]] const std::string *find_heading(const std::vector<std::string> &headings,
                                              std::string_view wanted);

// Whether `note` has the heading or block that `target` names (or names
// none).
[[nodiscard]] bool has_part(const LibraryNote &note, const WikiTarget &target);

// The notes of a build, each known by its wiki_name (note_names.hpp:
// "Voyage/Mon billet.md" is "Mon billet"). Every path is kept in one text,
// and the names are looked up in it: a note costs under 50 bytes besides
// its path, where a map of names to paths took three strings.
class NoteLibrary {
public:
  // Reads the note at a path; nothing when it cannot be read.
  using Read = std::function<std::optional<std::string>(const std::string &path)>;

  NoteLibrary(const TagFinder &tag_finder, Read read);
  // The index looks into the object's own text: it stays where it is made.
  NoteLibrary(const NoteLibrary &) = delete;
  NoteLibrary &operator=(const NoteLibrary &) = delete;
  NoteLibrary(NoteLibrary &&) = delete;
  NoteLibrary &operator=(NoteLibrary &&) = delete;
  ~NoteLibrary() = default;

  // The note at `path` answers to its name; a later note of the same name
  // replaces it, as its page does. True when it replaced one.
  bool add(std::string_view path);

  // The notes added, in order, those replaced included.
  [[nodiscard]] std::size_t size() const { return notes_.size(); }
  [[nodiscard]] std::string_view path(std::size_t at) const;

  // Whether a note answers to `name`.
  [[nodiscard]] bool has(std::string_view name) const;

  // Each name a note answers to, once, in no order.
  void for_each_name(const std::function<void(std::string_view)> &take) const;

  // The note `name`, read the first time; null when there is none or it
  // cannot be read. Its path is remembered as used.
  const LibraryNote *find(std::string_view name);

  // The text of a note that `find` gave, read again; nothing when it can no
  // longer be read.
  [[nodiscard]] std::optional<NoteText> read_text(const LibraryNote &note) const;

  // The paths of the notes found since the last call, each once.
  std::vector<std::string> take_used();

private:
  struct Note {
    std::uint32_t path_at; // where its path starts in `text_`
    std::uint32_t path_size;
    std::uint32_t name_at; // where its name starts in `text_`, inside its path
    std::uint32_t name_size;
  };
  // The set of notes by name holds indices of `notes_`, hashed and compared
  // by the names they give, so that a name is looked up without a copy.
  struct NameHash {
    using is_transparent = void;
    const NoteLibrary *library;
    std::size_t operator()(std::string_view name) const;
    std::size_t operator()(std::uint32_t note) const;
  };
  struct NameEqual {
    using is_transparent = void;
    const NoteLibrary *library;
    bool operator()(std::uint32_t a, std::uint32_t b) const;
    bool operator()(std::string_view a, std::uint32_t b) const;
    bool operator()(std::uint32_t a, std::string_view b) const;
  };
  [[nodiscard]] std::string_view name_of(std::uint32_t note) const;

  const TagFinder &tag_finder_;
  Read read_;
  std::string text_; // every path, one after the other
  std::vector<Note> notes_;
  std::unordered_set<std::uint32_t, NameHash, NameEqual> by_name_;
  std::unordered_map<std::string, std::unique_ptr<LibraryNote>> read_notes_; // by name, once read
  std::vector<std::string> used_;
};

// Reads notes through `reader`, which must outlive what it is given to.
[[nodiscard]] NoteLibrary::Read read_through(obsidian::NoteReader &reader);

// The paths of the notes `library` found since the last call, each with its
// identity as `reader` sees it now.
[[nodiscard]] std::vector<std::pair<std::string, FileIdentity>>
take_uses(NoteLibrary &library, obsidian::NoteReader &reader);

} // namespace orlume
