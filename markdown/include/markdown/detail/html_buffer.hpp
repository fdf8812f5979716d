// The HTML writer's output: a buffer that its pieces are copied into, inlined
// where each is written, and that goes to the output string a few kilobytes
// at a time. No part of the API (markdown::detail): the writer's base, here
// only because the writer's inline code uses it.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace markdown::detail {

class HtmlBuffer {
public:
  explicit HtmlBuffer(std::string &out);
  HtmlBuffer(const HtmlBuffer &) = delete;
  HtmlBuffer &operator=(const HtmlBuffer &) = delete;
  HtmlBuffer(HtmlBuffer &&) = delete;
  HtmlBuffer &operator=(HtmlBuffer &&) = delete;
  ~HtmlBuffer() = default;

  // Appends what is written and not yet in `out` to it.
  void flush();

protected:
  // A block element starts on a line of its own.
  void block_opener() {
    if (!ends_with_newline_) {
      put('\n');
      ends_with_newline_ = true;
    }
  }
  // Inline, so that the length of a constant text is known where it is
  // written: the copy is then a move or two, not a call.
  void write_raw(std::string_view text) {
    if (text.empty()) {
      return;
    }
    put(text);
    ends_with_newline_ = text.back() == '\n';
  }

  // The buffer's bytes are stored one by one, with one test of room, where
  // appending to a string tests and updates the string each time.
  [[gnu::always_inline]] void put(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(end_ - next_)) [[unlikely]] {
      put_aside(text);
    } else if (!text.empty()) {
      std::memcpy(next_, text.data(), text.size());
      next_ += text.size();
    }
  }
  [[gnu::always_inline]] void put(char c) {
    if (next_ == end_) [[unlikely]] {
      flush();
    }
    *next_++ = c;
  }

private:
  void put_aside(std::string_view text); // when the buffer has no room for it

  static constexpr std::size_t BUFFER_SIZE = std::size_t{2} * 1024;
  std::string &out_;
  std::unique_ptr<char[]> buffer_;

protected:
  // Where the next byte goes, and the end of the room: the writer copies a
  // fixed tag straight there.
  char *next_;
  char *end_;
  bool ends_with_newline_ = true;
};

} // namespace markdown::detail
