// The inline pass: the content of one paragraph or heading into events.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "document.hpp"
#include "markdown/event.hpp"

namespace markdown::detail {

class InlineParser {
public:
  explicit InlineParser(Document &document);
  ~InlineParser();
  InlineParser(const InlineParser &) = delete;
  InlineParser &operator=(const InlineParser &) = delete;

  // Appends the events of `content` (lines joined by "\n", no leading white
  // space on any line, none at the end) to `out`.
  void parse(std::string_view content, std::vector<Event> &out);

  // The same in pieces: after start(), each resume() appends the events
  // that are final so far and says whether the content is done.
  void start(std::string_view content);
  bool resume(std::vector<Event> &out);

private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads the link reference definitions at the start of a paragraph's content,
// records those whose label is new, and returns how many bytes they take.
// Content that `passes` (lines joined for the moment) has what the
// definitions keep of it copied.
std::size_t parse_link_definitions(Document &document, std::string_view content, bool passes);

// The length of the "[^label]" at the start of `text` (a label of 1 to 999
// characters, no white space, no bracket), or 0.
std::size_t footnote_label_length(std::string_view text);

// `text` with backslash escapes and character references resolved.
std::string_view resolve_escapes(Arena &arena, std::string_view text);

} // namespace markdown::detail
