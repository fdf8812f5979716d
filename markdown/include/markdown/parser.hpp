// The CommonMark pull parser.
//
//   markdown::Parser parser(text, markdown::Options::all());
//   while (auto event = parser.next()) { ... }
//   for (const markdown::Event &event : parser) { ... }   // the same
//   while (const markdown::Event *event = parser.next_event()) { ... }   // no copy
//
// The document is read as its events are pulled: the block structure a few
// lines ahead of what is handed out (a top-level block once nothing later can
// change it), the inline content of each block when its events come. What has
// been handed out is let go, so that a long document of many blocks never has
// all of them in memory; one block (a long list, a long quote) is held whole.
// A link whose label is not defined in what has been read makes the parser
// read on for the definition: past the first place further down where a
// definition of that label may stand, when that is not too far, else a
// little way; and then read the rest of the text once for its definitions
// alone. Events are produced one at a time; the stream is never stored
// whole.
//
// The parser never fails: every input, including invalid UTF-8, is a document.
// NUL bytes are read as U+FFFD; a byte order mark opening the text is dropped.
// Block nesting (block quotes and list items inside one another) is capped at
// MAX_NESTING levels: deeper markers are read as paragraph text, so no input
// can exhaust the stack of a consumer that recurses over the structure.
#pragma once

#include <concepts>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>

#include "markdown/event.hpp"

namespace markdown {

inline constexpr std::size_t MAX_NESTING = 128;

namespace detail {
struct Document;
class Emitter;
} // namespace detail

class Parser {
public:
  // `text` must outlive the parser; events point into it.
  Parser(std::string_view text, Options options);
  ~Parser();
  Parser(Parser &&other) noexcept;
  Parser &operator=(Parser &&other) noexcept;
  Parser(const Parser &) = delete;
  Parser &operator=(const Parser &) = delete;

  // The next event, or nothing at the end of the document.
  std::optional<Event> next();
  // The same without a copy, for a consumer that reads each event once: null
  // at the end, else the parser's own, valid up to the next call of either.
  // Events are made a few dozen at a time; handing out one made already is
  // inline, as this is called for every event.
  const Event *next_event() {
    if (next_ != end_) {
      return next_++;
    }
    return refill();
  }

  class iterator { // NOLINT(readability-identifier-naming): the standard name for range-for
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Event;
    using difference_type = std::ptrdiff_t;
    using pointer = const Event *;
    using reference = const Event &;

    iterator() = default;
    explicit iterator(Parser *parser) : parser_(parser) { ++*this; }
    const Event &operator*() const { return *current_; }
    const Event *operator->() const { return &*current_; }
    iterator &operator++() {
      current_ = parser_->next();
      if (!current_) {
        parser_ = nullptr;
      }
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator &a, const iterator &b) { return a.parser_ == b.parser_; }

  private:
    Parser *parser_ = nullptr;
    std::optional<Event> current_;
  };

  iterator begin() { return iterator(this); }
  static iterator end() { return {}; }

private:
  // Makes the next events; the first of them, or null at the end.
  const Event *refill();

  std::unique_ptr<detail::Document> document_;
  std::unique_ptr<detail::Emitter> emitter_;
  // The events made and not handed out yet.
  const Event *next_ = nullptr;
  const Event *end_ = nullptr;
};

// Anything that hands out events the way Parser does: a parser, or a filter
// that sits between a parser and a writer.
template <typename T>
concept EventSource = requires(T &source) {
  { source.next() } -> std::same_as<std::optional<Event>>;
};

} // namespace markdown
