// The internal limits of the parser, in one place. Some cap what an input
// may make, so that none costs more than linear time or than a constant of
// memory per byte; some set how much is done in one step, traded between the
// cost of a call and what is held ahead of the consumer. `bench/run` and
// `tests/pathological_test.cpp` are what a change here is judged by.
//
// Two live in the public headers: block nesting, `markdown::MAX_NESTING`
// (parser.hpp, part of the API), and the size of the writer's buffer,
// `BUFFER_SIZE` (detail/html_buffer.hpp), which inline code uses.
#pragma once

#include <cstddef>

namespace markdown::detail {

// What an input may make.

// A link label: CommonMark's bound, which keeps the search for a label's
// closing bracket from going over the whole paragraph.
inline constexpr std::size_t MAX_LABEL_LENGTH = 999;
// Parentheses nest this deep at most in a bare link destination, which keeps
// unclosed ones from making the scan quadratic.
inline constexpr int MAX_PARENTHESIS_DEPTH = 32;
// More columns than this make no table: a short row is padded to the width
// of the head, and the padding must not outgrow the input by much.
inline constexpr std::size_t MAX_TABLE_COLUMNS = 128;
// The letters of an alert's or a callout's type ("[!warning]"): longer is
// no type, and a line is not copied whole to find out.
inline constexpr std::size_t MAX_CALLOUT_TYPE = 32;

// How much is done at a time.

// Events are made hundreds at a time, not a step of the walk at a time: a
// list's steps make one event each, each call of the emitter costs some,
// and the longer the emitter and the caller's loop each run before the
// other's turn, the more of their code and branch history stays in the
// caches (32 cost 3 % more on the real text). 40 KiB of events, some more
// when a paragraph's last drain runs over. At 1024 the vector grew to
// 160 KiB, and glibc gave the top of its heap back to the system after
// each document, to be faulted in afresh for the next one: a document of
// 120 KB took a third longer.
inline constexpr std::size_t BATCH = 512;
// A document's first batch, doubled at each batch up to BATCH, so that a
// short document (a note) touches little memory for its events.
inline constexpr std::size_t FIRST_BATCH = 32;
// Lines the block pass reads in one call: enough that reading costs little
// per call and that its code stays in the caches for a while (64 cost 1.4 %
// more on the real text), few enough that little is read ahead of what is
// handed out, and that the text read is still in the cache when the inline
// pass reads it again (4,096 cost 1 % more than 512).
inline constexpr std::size_t BLOCK_PASS_LINES = 512;
// Lines the pass for definitions alone reads in one call: it runs ahead of
// everything else, and is asked for a place far on.
inline constexpr std::size_t DEFINITION_PASS_LINES = 256;
// Inline items read ahead before those that can change no more are written
// out, and written out in one turn at most.
inline constexpr std::size_t DRAIN_ITEMS = 256;
// Delimiter and pairing records of the inline pass are renumbered once this
// many have piled up.
inline constexpr std::size_t COMPACT_SIZE = 4096;

// Reading on for a link's label defined further down (references.cpp).

// Most definitions stand a little below their links, at the end of a section
// or of a short text: the blocks are read this far on first.
inline constexpr std::size_t LOOKAHEAD = std::size_t{64} << 10;
// A place of the label within this much of the block pass is reached by
// reading the blocks on, held until handed out; a farther one by a pass for
// definitions alone, which holds nothing.
inline constexpr std::size_t FAR_LOOKAHEAD = std::size_t{1} << 20;
// Blocks made for one lookup at most (a text of many small blocks takes
// more memory for each byte): with the blocks still held besides, the
// window of blocks then mostly stays within a ring of 8,192 records, where
// 8,192 here would double it.
inline constexpr std::size_t MOST_BLOCKS = 6144;
// Blocks held at most for all lookups together.
inline constexpr std::size_t MOST_BLOCKS_HELD = 2 * MOST_BLOCKS;
// The labels of every later "[label]:" are kept (some sixty bytes each, a
// place of one sixteen) up to the larger of these, and their places up to
// twice as many: at most two fifths of the text. Past that, any label may
// follow, and the definitions are read to the end.
inline constexpr std::size_t MOST_LATER_LABELS = 4096;
inline constexpr std::size_t TEXT_BYTES_PER_LATER_LABEL = 256;

// Memory kept from one use to the next.

// The arenas' chunks: a request above a quarter of one gets its own.
inline constexpr std::size_t ARENA_CHUNK_SIZE = std::size_t{64} * 1024;
// What the walk arena may hold before it is emptied between two top-level
// blocks: little enough to stay in the cache. Under the sanitizer it is
// emptied at every chance, so that a text kept past its top-level block is
// caught.
#ifdef MARKDOWN_RELEASE_AT_ONCE
inline constexpr std::size_t WALK_ARENA_KEPT = 0;
#else
inline constexpr std::size_t WALK_ARENA_KEPT = std::size_t{64} * 1024;
#endif
// A window of records (`Records`, not a ring) moves what it keeps once this
// many or as many as it keeps are let go, so that moving costs a constant
// per record.
inline constexpr std::size_t LEAST_RECORDS_RELEASED = 64;
// A window of records grown past this by one use is freed when cleared.
inline constexpr std::size_t RECORDS_KEPT_BYTES = std::size_t{1} << 20;
// Buckets of the inline pass's map of long backtick runs kept for the next
// block: a map grown large by one block is not.
inline constexpr std::size_t RUN_BUCKETS_KEPT = 64;

} // namespace markdown::detail
