// Storage for the texts and arrays that the parser makes (unescaped strings,
// decoded entities, heading classes...). Everything lives until the arena goes,
// so views handed out in events stay valid as long as the parser.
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
#include <vector>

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
      const std::size_t chunk = size > CHUNK_SIZE / 4 ? size : CHUNK_SIZE;
      chunks_.push_back(
          std::make_unique_for_overwrite<std::max_align_t[]>(chunk / sizeof(std::max_align_t) + 1));
      next_ = reinterpret_cast<std::byte *>(chunks_.back().get());
      remaining_ = chunk;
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

private:
  static constexpr std::size_t CHUNK_SIZE = std::size_t{64} * 1024;
  std::vector<std::unique_ptr<std::max_align_t[]>> chunks_;
  std::byte *next_ = nullptr;
  std::size_t remaining_ = 0;
};

// Pieces of text that come out as one: a view of the source while the pieces
// stand side by side there, else a joined copy in the arena.
class TextRun {
public:
  void add(std::string_view piece) {
    if (piece.empty()) {
      return;
    }
    if (!joined_.empty()) {
      joined_.append(piece);
    } else if (run_.empty()) {
      run_ = piece;
    } else if (run_.data() + run_.size() == piece.data()) {
      run_ = std::string_view(run_.data(), run_.size() + piece.size());
    } else {
      joined_.assign(run_);
      joined_.append(piece);
    }
  }

  [[nodiscard]] bool empty() const { return run_.empty(); }

  // The text so far; the run is empty afterwards.
  std::string_view take(Arena &arena) {
    std::string_view text = joined_.empty() ? run_ : arena.store(joined_);
    run_ = {};
    joined_.clear();
    return text;
  }

private:
  std::string_view run_;
  std::string joined_;
};

} // namespace markdown::detail
