// Link reference definitions: how they are written ("[label]: destination
// "title""), read by the block pass from the start of paragraphs, kept by
// label, and looked up by the inline pass through `References::find`, the one
// place that may read the document on for a label defined further down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arena.hpp"
#include "label_table.hpp"
#include "limits.hpp"
#include "scanners.hpp"

namespace markdown::detail {

class BlockReader;
class DefinitionReader;
struct Document;

struct LinkDefinition {
  std::string_view destination;
  std::string_view title;
};

// The definitions read so far, by normalised label: the first of a label
// wins.
using LinkDefinitions = LabelTable<LinkDefinition>;

// The pieces of a link written alike in a definition and after a link's
// brackets.
struct Span {
  std::size_t end;       // position after the whole construct
  std::string_view text; // its raw inside
};

// Past the spaces and tabs from `at`; past line feeds too, as between the
// parts of a link.
inline std::size_t skip_spaces(std::string_view text, std::size_t at) {
  while (at < text.size() && is_space_or_tab(text[at])) {
    ++at;
  }
  return at;
}
inline std::size_t skip_whitespace(std::string_view text, std::size_t at) {
  while (at < text.size() && (is_space_or_tab(text[at]) || text[at] == '\n')) {
    ++at;
  }
  return at;
}

// "<destination>" or a bare destination at `at`.
std::optional<Span> scan_destination(std::string_view text, std::size_t at);
// A title in quotes or parentheses at `at`.
std::optional<Span> scan_title(std::string_view text, std::size_t at);
// "[label]": at most 999 characters, no unescaped bracket, not blank.
std::optional<Span> scan_label(std::string_view text, std::size_t at);

// The length of the "[^label]" at the start of `text` (a label of 1 to 999
// characters, no white space, no bracket), or 0.
std::size_t footnote_label_length(std::string_view text);

// `text` with backslash escapes and character references resolved.
std::string_view resolve_escapes(Arena &arena, std::string_view text);

// A paragraph's text is a view of the source when its lines are separated by
// nothing but indentation, which then stays in it after each line feed. That
// indentation is no part of the paragraph: a construct whose text spans lines
// drops it, and each line feed becomes `line_feed`.
std::string_view without_indents(Arena &arena, std::string_view text, char line_feed);

// Reads the link reference definitions at the start of a paragraph's content,
// records those whose label is new, and returns how many bytes they take.
// Content that `passes` (lines joined for the moment) has what the
// definitions keep of it copied.
std::size_t parse_link_definitions(Document &document, std::string_view content, bool passes);

// The lookup of labels for the inline pass. Only the part of the document
// read so far is known, and a definition may come later: `find` reads on
// for it, by the block pass (`reader`) while it is near, by a pass for the
// definitions alone when it is far. Links then come out as if the whole text
// had been read first.
class References {
public:
  References(Document &document, BlockReader &reader);
  ~References();
  References(const References &) = delete;
  References &operator=(const References &) = delete;

  // The definition of `label` (as written between the brackets) anywhere in
  // the document, or null. Valid as long as the document.
  const LinkDefinition *find(std::string_view label);

private:
  LinkDefinition *find_later_definition(std::string_view key, std::uint64_t hash);
  [[nodiscard]] std::size_t definitions_known_to() const;
  struct LaterLabel;
  std::size_t next_later_place(LaterLabel &label);
  LinkDefinition *read_on_for(std::string_view key, std::uint64_t hash, std::size_t limit,
                              std::size_t blocks);
  LinkDefinition *read_definitions_for(std::string_view key, std::uint64_t hash, std::size_t place);
  void read_all_definitions();
  void read_later_labels();

  static constexpr std::uint32_t NO_PLACE = UINT32_MAX;
  struct LaterPlace {
    std::size_t end;
    std::uint32_t next; // the next place of the same label, or NO_PLACE
  };
  struct LaterLabel {
    std::uint32_t first; // its first place not passed yet, or NO_PLACE
    std::uint32_t last;
  };

  Document &doc_;
  BlockReader &reader_;
  std::string key_; // the label looked up, normalised
  // The labels that a definition after `Document::unread_definitions_from`
  // may have (`any_later_label_`: any at all), read from the source once a
  // label is not found a little way on, each with where every "[label]:" of
  // it ends: a chain of `later_places_` in the order of the text, from the
  // first not yet passed. A label over lines that may open with a quote's
  // marker may have the marker in it there: its places (`wild_places_`) may
  // define any label.
  bool later_labels_read_ = false;
  bool any_later_label_ = false;
  LabelTable<LaterLabel> later_labels_;
  LaterLabel wild_places_{NO_PLACE, NO_PLACE};
  std::vector<LaterPlace> later_places_;
  // Reading on for definitions alone, once the blocks read on would be too
  // many (see `DefinitionReader`); none once it is done.
  std::unique_ptr<DefinitionReader> definition_reader_;
};

} // namespace markdown::detail
