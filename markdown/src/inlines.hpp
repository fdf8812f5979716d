// The inline pass: the content of one paragraph or heading into events.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "document.hpp"
#include "markdown/event.hpp"
#include "references.hpp"

namespace markdown::detail {

class InlineParser {
public:
  // Labels are looked up in `references`, which may read the document on.
  InlineParser(Document &document, References &references);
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

} // namespace markdown::detail
