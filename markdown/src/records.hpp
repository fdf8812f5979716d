// A growable array of plain records (blocks, lines) of which only a window
// is kept: records are numbered from 0 as they are added, and those below a
// number can be let go once nothing uses them, so that a long document read
// from start to end never holds all of its blocks.
//
// The window is one piece of memory, so that a record is found as fast as in
// a vector. Letting go moves the kept records to its start, and growing may
// move them too: a reference to a record does not outlive either. A ring
// (`Ring`) lets go without moving anything: record n lives at n modulo its
// capacity, a power of two, and only growing moves the records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>

#include "limits.hpp"

namespace markdown::detail {

// Under the sanitizer every window moves when let go (see release_below),
// which a ring, by design, never does: there, rings are plain windows.
#ifdef MARKDOWN_RELEASE_AT_ONCE
inline constexpr bool RINGS = false;
#else
inline constexpr bool RINGS = true;
#endif

// What a window of records may be besides, named after the record type:
// `Records<Block, KeepRoot, Ring>`. With `KeepRoot`, record 0 (a document's
// root block) is never let go: kept apart, or in a ring its first slot, the
// numbers that would come back to that slot left unused; with `Ring`, the
// window is a ring.
struct KeepRoot {};
struct Ring {};

template <typename T, typename... Traits> class Records {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  static_assert(((std::is_same_v<Traits, KeepRoot> || std::is_same_v<Traits, Ring>)&&...));
  static constexpr bool KEEPS_ROOT = (std::is_same_v<Traits, KeepRoot> || ...);
  static constexpr bool RING = (std::is_same_v<Traits, Ring> || ...);
  static constexpr bool IS_RING = RING && RINGS;
  // A ring keeps its root in its first slot, and skips the numbers that
  // would come back to it: no test for the root at each access, which the
  // block pass and the emitter make a few dozen times a block.
  static constexpr bool ROOT_IN_RING = KEEPS_ROOT && IS_RING;
  static constexpr bool ROOT_APART = KEEPS_ROOT && !IS_RING;

public:
  Records() = default;
  ~Records() { std::free(items_); }
  Records(const Records &) = delete;
  Records &operator=(const Records &) = delete;
  Records(Records &&) = delete;
  Records &operator=(Records &&) = delete;

  T &operator[](std::size_t number) {
    if constexpr (ROOT_APART) {
      if (number == 0) {
        return pinned_;
      }
    }
    return items_[slot(number)];
  }
  const T &operator[](std::size_t number) const {
    if constexpr (ROOT_APART) {
      if (number == 0) {
        return pinned_;
      }
    }
    return items_[slot(number)];
  }
  // The number the next record gets.
  [[nodiscard]] std::size_t size() const { return end_; }
  // The number of the first record kept.
  [[nodiscard]] std::size_t first() const { return first_; }

  // A new record at the end, value-initialised in its place and filled
  // there by the caller: one built aside and copied in has its fields
  // stored one by one and loaded back several at a time, which stalls. It is
  // inlined where it is used, the rare growth apart: the inline pass adds an
  // item for every piece of text.
  [[gnu::always_inline]] T &emplace_back() {
    T *const item = add();
    *item = T{};
    return *item;
  }

  void push_back(const T &item) { std::memcpy(static_cast<void *>(add()), &item, sizeof(T)); }

  // The records numbered from `first` up to `end`, side by side.
  std::span<const T> range(std::size_t first, std::size_t end) const
      requires(!KEEPS_ROOT && !RING) {
    return {items_ + (first - first_), end - first};
  }

  // No records, and numbers from 0 again. The memory is kept for the next
  // records, unless one use made it large.
  void clear() {
    first_ = end_ = 0;
    if (capacity_ * sizeof(T) > RECORDS_KEPT_BYTES) {
      std::free(items_);
      items_ = nullptr;
      capacity_ = 0;
      mask_ = 0;
    }
  }

  void append(std::span<const T> items) {
    for (const T &item : items) {
      push_back(item);
    }
  }

  // The records numbered below `number` will not be used again. A ring
  // lets them go at once, where they are. Otherwise they go once they are at
  // least as many as those kept, so that moving the kept ones costs a
  // constant per record.
  void release_below(std::size_t number) {
    if (number <= first_) {
      return;
    }
    if constexpr (IS_RING) {
      first_ = std::min(number, end_);
      return;
    }
    const std::size_t released = std::min(number, end_) - first_;
#ifndef MARKDOWN_RELEASE_AT_ONCE
    if (released < LEAST_RECORDS_RELEASED || released < end_ - number) {
      return;
    }
#endif
    const std::size_t kept = end_ - first_ - released;
#ifdef MARKDOWN_RELEASE_AT_ONCE
    // Under the sanitizer the kept records always move to new memory, so
    // that a reference kept across is caught, and a number below the window
    // reads before it.
    first_ += released;
    move_to(std::max<std::size_t>(kept, 1), released);
#else
    std::memmove(static_cast<void *>(items_), items_ + released, kept * sizeof(T));
    first_ += released;
#endif
  }

private:
  // The place of a new record at the end, its contents left to the caller.
  [[gnu::always_inline]] T *add() {
    if (KEEPS_ROOT && end_ == 0) {
      first_ = end_ = 1;
      if constexpr (ROOT_IN_RING) {
        if (capacity_ == 0) {
          grow();
        }
        return items_;
      }
      return &pinned_;
    }
    if (end_ - first_ == capacity_) [[unlikely]] {
      grow();
    }
    // A ring's new record lands where nothing was written for a whole turn,
    // long out of the cache: a record of a cache line or more asks for the
    // room of the next but one ahead (1.7 % on the real text). For smaller
    // ones, lines, it costs more than it saves.
    if constexpr (IS_RING && sizeof(T) >= 64) {
      __builtin_prefetch(items_ + slot(end_ + 2), 1);
    }
    T *const item = items_ + slot(end_++);
    if constexpr (ROOT_IN_RING) {
      // The root's slot. Growing keeps it so: a number that comes back to
      // the first slot of the larger ring came back to that of the smaller.
      if (slot(end_) == 0) {
        ++end_;
      }
    }
    return item;
  }

  [[nodiscard]] std::size_t slot(std::size_t number) const {
    if constexpr (IS_RING) {
      return number & mask_;
    } else {
      return number - first_;
    }
  }

  [[gnu::noinline]] void grow() {
    if constexpr (IS_RING) {
      grow_ring();
    } else {
      move_to(std::max<std::size_t>(16, capacity_ + capacity_ / 2));
    }
  }

  // Twice the room. Each kept record goes to its number modulo the new
  // capacity: where it was or one old capacity further. Of the two pieces
  // of the window (up to the old ring's end, and from its start where it
  // wrapped round) one stays and one moves, to where nothing is kept.
  void grow_ring() {
    const std::size_t capacity = std::max<std::size_t>(16, 2 * capacity_);
    auto *moved = static_cast<T *>(std::realloc(static_cast<void *>(items_), capacity * sizeof(T)));
    if (moved == nullptr) {
      throw std::bad_alloc();
    }
    items_ = moved;
    for (std::size_t number = first_; number < end_;) {
      const std::size_t from = slot(number);
      const std::size_t count = std::min(end_ - number, capacity_ - from);
      if (const std::size_t to = number & (capacity - 1); to != from) {
        std::memcpy(static_cast<void *>(items_ + to), items_ + from, count * sizeof(T));
      }
      number += count;
    }
    capacity_ = capacity;
    mask_ = capacity - 1;
  }

  // Makes room for `capacity` records, keeping those from `skip` on.
  void move_to(std::size_t capacity, std::size_t skip = 0) {
#ifdef MARKDOWN_RELEASE_AT_ONCE
    const std::size_t kept = end_ - first_;
    auto *moved = static_cast<T *>(std::malloc(capacity * sizeof(T)));
    if (moved == nullptr) {
      throw std::bad_alloc();
    }
    if (kept > 0) {
      std::memcpy(static_cast<void *>(moved), items_ + skip, kept * sizeof(T));
    }
    std::free(items_);
#else
    (void)skip;
    auto *moved = static_cast<T *>(std::realloc(static_cast<void *>(items_), capacity * sizeof(T)));
    if (moved == nullptr) {
      throw std::bad_alloc();
    }
#endif
    items_ = moved;
    capacity_ = capacity;
  }

  T pinned_{};
  T *items_ = nullptr;
  std::size_t first_ = 0; // the number of the first record in `items_`
  std::size_t end_ = 0;
  std::size_t capacity_ = 0;
  std::size_t mask_ = 0; // of a ring: its capacity less one
};

} // namespace markdown::detail
