// The block structure of a document: made by the block pass, read by the
// emitter as it is made. Blocks form a tree stored in one array of records,
// linked by index.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "arena.hpp"
#include "markdown/event.hpp"
#include "records.hpp"
#include "references.hpp"

namespace markdown::detail {

inline constexpr std::uint32_t NO_BLOCK = UINT32_MAX;

enum class BlockKind : std::uint8_t {
  Document,
  BlockQuote,
  List,
  Item,
  Paragraph,
  Heading,
  ThematicBreak,
  CodeBlock,
  HtmlBlock,
  // extensions
  MetadataBlock,
  FootnoteDefinition,
  Table,
  DefinitionList,
  DefinitionTitle, // a leaf, like a paragraph
  Definition,      // a container, like a list item
};

// One line of a leaf block: source bytes [begin, end), line ending excluded,
// after `spaces` virtual spaces left over from a tab that a container's
// indentation took only part of.
struct Line {
  std::uint32_t begin;
  std::uint32_t end;
  std::uint8_t spaces;
};

struct Block {
  // Paragraph, Heading: the inline content, known once the block is closed;
  // for a paragraph whose lines had to be joined (`joined`), the stretch of
  // the source that holds it (see `joined_content`). First, so that the
  // narrower fields below pack without holes: a stretch of a document holds
  // a block per hundred bytes or so.
  std::string_view content;

  // Links of the tree, by index.
  std::uint32_t parent = NO_BLOCK;
  std::uint32_t first_child = NO_BLOCK;
  std::uint32_t last_child = NO_BLOCK;
  std::uint32_t next = NO_BLOCK;
  std::uint32_t prev = NO_BLOCK;

  std::uint32_t first_line = 0;
  std::uint32_t line_count = 0;
  std::uint32_t start_line_number = 0;
  // Where the line that opened it starts in the source.
  std::uint32_t line_start = 0;

  // The rarer texts (info string, heading attributes, footnote label,
  // column alignments): an index into Document::extras, or NO_BLOCK.
  std::uint32_t extras = NO_BLOCK;

  std::uint32_t definitions_length = 0; // Paragraph: leading link reference definitions

  // List: the first number (at most nine digits)
  std::uint32_t start = 1;
  // CodeBlock: the length of the opening fence
  std::uint32_t fence_length = 0;
  // List, Item and Definition: where the marker stands and how far the
  // content is from it
  std::int16_t marker_offset = 0;
  std::int16_t padding = 0;
  std::uint16_t depth = 0; // containers above it, the document excluded
  // Paragraph in list items alone, up to the document or up to block quotes
  // that are alone above them: the column, after the quotes' markers, at
  // which a line must go on to continue every item (-1 otherwise).
  std::int16_t item_content_column = -1;

  BlockKind kind = BlockKind::Document;
  char marker = 0; // List and Item: bullet character, or '.' / ')' after a number
  // Heading
  std::uint8_t level = 0;
  // CodeBlock
  char fence_char = 0;
  std::uint8_t fence_offset = 0; // the fence's indentation in columns, at most 3
  // HtmlBlock: the start condition, 1 to 7
  std::uint8_t html_type = 0;
  // BlockQuote
  AlertKind alert = AlertKind::None;
  // Paragraph: the first of an item, opening with "[ ]" (1) or "[x]" (2)
  std::uint8_t task = 0;
  // MetadataBlock
  MetadataBlockKind metadata = MetadataBlockKind::Pluses;
  // Paragraph: the block quotes above it, up to the document, when nothing
  // but them and then lists and items are (0 otherwise)
  std::uint8_t quotes_above = 0;

  bool open : 1 = true;
  bool last_line_blank : 1 = false;
  bool removed : 1 = false; // a paragraph made only of link reference definitions
  bool ordered : 1 = false; // List and Item
  bool tight : 1 = true;    // List; Definition: tight on its own
  bool setext : 1 = false;  // Heading
  bool fenced : 1 = false;  // CodeBlock
  bool joined : 1 = false;  // Paragraph: container markers stand between its lines
  // Paragraph, BlockQuote: its extras hold a block id; Item: its first
  // paragraph's do
  bool has_block_id : 1 = false;
};
static_assert(sizeof(Block) <= 88);

struct BlockExtras {
  std::string_view info;                        // CodeBlock
  std::string_view heading_id;                  // Heading
  std::span<const std::string_view> classes;    // Heading
  std::span<const HeadingAttribute> attributes; // Heading
  std::string_view label;                       // FootnoteDefinition
  std::string_view callout_title;               // BlockQuote
  Callout callout = Callout::None;              // BlockQuote
  std::string_view block_id;                    // Paragraph, BlockQuote
  std::span<const Alignment> alignments;        // Table: one per column
};

class BlockReader;
struct Document;

// A block pass of its own, for the link reference definitions alone, that
// reads on from where the document's definitions may still be unread, ahead
// of the blocks read, letting go of its blocks as it goes: what makes sure of
// a definition further on without holding the blocks up to it. Adds those
// not known yet to the document's `definitions`, and sets
// `definitions_complete` at its end.
class DefinitionReader {
public:
  // From `document.unread_definitions_from`.
  explicit DefinitionReader(Document &document);
  ~DefinitionReader();
  DefinitionReader(const DefinitionReader &) = delete;
  DefinitionReader &operator=(const DefinitionReader &) = delete;

  // Reads some more lines; false once the whole document is read.
  bool read_more();
  // Every definition before this place is known.
  [[nodiscard]] std::size_t definitions_known_to() const;

private:
  struct State;
  Document &document_;
  std::unique_ptr<State> state_;
};

struct Document {
  std::string_view source;
  Options options;
  std::string owned_source;          // the text with NUL bytes replaced, when it had any
  bool has_carriage_returns = false; // some line may end in "\r" or "\r\n"
  // Index 0 is the document itself. The blocks and lines of what has been
  // handed out are let go as the document is read (see `release_before`):
  // rings, since those read ahead for a definition further down may be
  // thousands, which letting go would move again and again.
  Records<Block, KeepRoot, Ring> blocks;
  Records<Line, Ring> lines;
  Records<BlockExtras> extras;
  LinkDefinitions definitions;
  // Every definition of the document is in `definitions`, not only those of
  // the part read so far.
  bool definitions_complete = false;
  // An unclosed comment hides every block after the one it opens in.
  bool hide_rest = false;
  // Where the definitions not known yet may start: the start of the first
  // top-level block whose definitions have not all been read.
  std::size_t unread_definitions_from = 0;
  // What the block pass makes, which blocks and definitions refer to.
  Arena arena;
  // What handing out a top-level block makes (its inline content, its code
  // lines): emptied between two top-level blocks, once it holds enough.
  Arena walk_arena;
};

// The block pass, read a few lines at a time, so that the blocks read can be
// handed out and let go before the rest is read. Fills `document.blocks`,
// `lines`, `extras` and `definitions`.
class BlockReader {
public:
  explicit BlockReader(Document &document);
  ~BlockReader();
  BlockReader(const BlockReader &) = delete;
  BlockReader &operator=(const BlockReader &) = delete;

  // Reads some more lines; false once the whole document is read and every
  // block closed.
  bool read_more();
  [[nodiscard]] bool done() const;
  // Where in the source the next line to read starts.
  [[nodiscard]] std::size_t position() const;
  // Every link reference definition before this place is known: the start of
  // the open paragraph, whose definitions are read when it closes, or else
  // `position()`.
  [[nodiscard]] std::size_t definitions_known_to() const;

private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether the top-level block `index` (a child of the document) can change no
// more: a later line could still make the last paragraph a definition term,
// and move it into a definition list just before it.
bool is_settled(const Document &document, std::uint32_t index, bool read_to_end);

// The inline content of a paragraph whose lines had to be joined: those of
// the stretch `content`, without their indentation, joined by line feeds into
// `arena`.
std::string_view joined_content(const Document &document, const Block &paragraph, Arena &arena);

// Lets go of every block and line that neither `first_kept` (a settled
// top-level block) nor what follows it uses.
void release_before(Document &document, std::uint32_t first_kept);

} // namespace markdown::detail
