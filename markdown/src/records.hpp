// A growable array of plain records (blocks, lines) kept in chunks.
//
// Growing copies nothing: a std::vector would hold the old records and the
// new copy at once. And the records of what has been handed out already can
// be let go a chunk at a time, so that a long document never has all of its
// blocks in memory: a released chunk is freed and its slot left empty, so
// that a record used after its release is a fault, never stale data.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace markdown::detail {

template <typename T, unsigned BITS> class Records {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
#ifdef MARKDOWN_TINY_CHUNKS
  static constexpr unsigned CHUNK_BITS = 1;
#else
  static constexpr unsigned CHUNK_BITS = BITS;
#endif

public:
  T &operator[](std::size_t index) {
    return chunks_[index >> CHUNK_BITS][index & MASK];
  }
  const T &operator[](std::size_t index) const {
    return chunks_[index >> CHUNK_BITS][index & MASK];
  }
  [[nodiscard]] std::size_t size() const {
    return size_;
  }
  [[nodiscard]] bool empty() const {
    return size_ == 0;
  }

  void push_back(const T &item) {
    if ((size_ & MASK) == 0) {
      add_chunk();
    }
    chunks_[size_ >> CHUNK_BITS][size_ & MASK] = item;
    ++size_;
  }

  void append(std::span<const T> items) {
    for (const T &item : items) {
      push_back(item);
    }
  }

  // Lets go of the records below `index` (but those of the first chunk,
  // which holds what every document has, such as its root block); they must
  // not be used again.
  void release_below(std::size_t index) {
    const std::size_t whole = index >> CHUNK_BITS;
    for (; released_ < whole; ++released_) {
      if (released_ > 0) {
        spare_ = std::move(chunks_[released_]);
      }
    }
  }

private:
  static constexpr std::size_t CHUNK = std::size_t{1} << CHUNK_BITS;
  static constexpr std::size_t MASK = CHUNK - 1;

  void add_chunk() {
    // The chunk let go last is taken again: a document read from start to
    // end keeps a few chunks, whatever its length. Under the sanitizer every
    // chunk is new, so that one used after its release is caught.
#ifdef MARKDOWN_TINY_CHUNKS
    spare_.reset();
#endif
    chunks_.push_back(spare_ ? std::move(spare_) : std::make_unique_for_overwrite<T[]>(CHUNK));
  }

  std::vector<std::unique_ptr<T[]>> chunks_;
  std::unique_ptr<T[]> spare_;
  std::size_t size_ = 0;
  std::size_t released_ = 0; // chunks looked at for release, from the first
};

} // namespace markdown::detail
