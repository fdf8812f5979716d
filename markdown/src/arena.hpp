// Storage for the texts and arrays that the parser makes (unescaped strings,
// decoded entities, heading classes...). Everything lives until the arena is
// reset or goes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "limits.hpp"

namespace markdown::detail {

class Arena {
public:
  // Room for `size` bytes, aligned for any of the small types stored here.
  void *allocate(std::size_t size) {
    // Texts may have left the next free byte unaligned.
    const std::size_t misaligned =
        reinterpret_cast<std::uintptr_t>(next_) % alignof(std::max_align_t);
    if (misaligned != 0) {
      const std::size_t padding = std::min(alignof(std::max_align_t) - misaligned, remaining_);
      next_ += padding;
      remaining_ -= padding;
    }
    size = (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    if (size > remaining_) {
      start_chunk(size);
    }
    void *result = next_;
    next_ += size;
    remaining_ -= size;
    return result;
  }

  // Room for `size` bytes of text, which needs no alignment: texts are
  // packed one after the other.
  char *allocate_bytes(std::size_t size) {
    if (size > remaining_) {
      return static_cast<char *>(allocate(size)); // in a new chunk
    }
    char *result = reinterpret_cast<char *>(next_);
    next_ += size;
    remaining_ -= size;
    return result;
  }

  // `more` bytes right after `end`, the end of the last bytes handed out, if
  // the chunk holds them; says whether it did.
  bool extend(const char *end, std::size_t more) {
    if (end != reinterpret_cast<const char *>(next_) || more > remaining_) {
      return false;
    }
    next_ += more;
    remaining_ -= more;
    return true;
  }

  // Takes back the `unused` bytes before `end` when they are the last handed
  // out; else they stay unused.
  void give_back(const char *end, std::size_t unused) {
    if (end + unused == reinterpret_cast<const char *>(next_)) {
      next_ -= unused;
      remaining_ += unused;
    }
  }

  std::string_view store(std::string_view text) {
    if (text.empty()) {
      return {};
    }
    auto *bytes = allocate_bytes(text.size());
    std::memcpy(bytes, text.data(), text.size());
    return {bytes, text.size()};
  }

  template <typename T> std::span<const T> store(const std::vector<T> &items) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (items.empty()) {
      return {};
    }
    auto *copy = static_cast<T *>(allocate(items.size() * sizeof(T)));
    std::memcpy(static_cast<void *>(copy), items.data(), items.size() * sizeof(T));
    return {copy, items.size()};
  }

  // Lets go of everything handed out. The chunks of the usual size stay for
  // what comes next, which is then written to memory that was touched a
  // moment ago instead of to fresh pages.
  void reset() {
    large_.clear();
    large_bytes_ = 0;
#ifdef MARKDOWN_RELEASE_AT_ONCE
    chunks_.clear(); // so that a text used after the reset is caught
#endif
    chunks_used_ = 0;
    next_ = nullptr;
    remaining_ = 0;
  }

  // The bytes of the chunks handed out from.
  [[nodiscard]] std::size_t in_use() const {
    return chunks_used_ * CHUNK_SIZE + large_bytes_;
  }

private:
  using Chunk = std::unique_ptr<std::max_align_t[]>;
  static constexpr std::size_t CHUNK_SIZE = ARENA_CHUNK_SIZE;

  static Chunk make_chunk(std::size_t size) {
    return std::make_unique_for_overwrite<std::max_align_t[]>(size / sizeof(std::max_align_t) + 1);
  }

  // Moves on to a chunk with room for `size` bytes: one of its own for a
  // large request, else the next of the usual size, kept or new.
  void start_chunk(std::size_t size) {
    if (size > CHUNK_SIZE / 4) {
      large_.push_back(make_chunk(size));
      large_bytes_ += size;
      next_ = reinterpret_cast<std::byte *>(large_.back().get());
      remaining_ = size;
      return;
    }
    if (chunks_used_ == chunks_.size()) {
      chunks_.push_back(make_chunk(CHUNK_SIZE));
    }
    next_ = reinterpret_cast<std::byte *>(chunks_[chunks_used_++].get());
    remaining_ = CHUNK_SIZE;
  }

  std::vector<Chunk> chunks_; // of CHUNK_SIZE bytes, the first `chunks_used_` in use
  std::size_t chunks_used_ = 0;
  std::vector<Chunk> large_;
  std::size_t large_bytes_ = 0;
  std::byte *next_ = nullptr;
  std::size_t remaining_ = 0;
};

// Pieces of text that come out as one: a view of the source while the pieces
// stand side by side there, else a copy joined in the arena itself, with
// room to grow; what the run leaves unused goes back to the arena when it is
// still the arena's last.
class TextRun {
public:
  void add(std::string_view piece, Arena &arena) {
    if (piece.empty()) {
      return;
    }
    if (capacity_ != 0) {
      append(piece, arena);
    } else if (run_.empty()) {
      run_ = piece;
    } else if (run_.data() + run_.size() == piece.data()) {
      run_ = std::string_view(run_.data(), run_.size() + piece.size());
    } else {
      const std::string_view first = run_;
      run_ = {};
      append(first, arena);
      append(piece, arena);
    }
  }

  [[nodiscard]] bool empty() const { return run_.empty() && size_ == 0; }

  // The text so far; the run is empty afterwards.
  std::string_view take(Arena &arena) {
    if (capacity_ == 0) {
      return std::exchange(run_, {});
    }
    arena.give_back(joined_ + size_, capacity_ - size_);
    const std::string_view text(joined_, size_);
    joined_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    return text;
  }

private:
  void append(std::string_view piece, Arena &arena) {
    if (size_ + piece.size() > capacity_) {
      grow(size_ + piece.size(), arena);
    }
    std::memcpy(joined_ + size_, piece.data(), piece.size());
    size_ += piece.size();
  }

  // Twice the room at least, so that a long run is copied a few times only.
  void grow(std::size_t needed, Arena &arena) {
    const std::size_t capacity = std::max({needed, 2 * capacity_, std::size_t{64}});
    if (joined_ != nullptr && arena.extend(joined_ + capacity_, capacity - capacity_)) {
      capacity_ = capacity;
      return;
    }
    char *const larger = arena.allocate_bytes(capacity);
    if (size_ > 0) {
      std::memcpy(larger, joined_, size_);
    }
    joined_ = larger;
    capacity_ = capacity;
  }

  std::string_view run_; // while the pieces stand side by side
  char *joined_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0; // 0 while the run is a view
};

} // namespace markdown::detail
