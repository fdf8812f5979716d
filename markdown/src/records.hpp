// A growable array of plain records (blocks, lines) that grows with realloc.
//
// A std::vector grows by allocating the new room and copying into it, so for
// a moment it holds the old records and the new copy: for a huge document the
// block tree alone would then need three times its size. Large allocations
// are mapped pages, which realloc moves without copying them.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>

namespace markdown::detail {

template <typename T> class Records {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
  Records() = default;
  ~Records() { std::free(items_); }
  Records(Records &&other) noexcept
      : items_(other.items_), size_(other.size_), capacity_(other.capacity_) {
    other.items_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  Records &operator=(Records &&other) noexcept {
    if (this != &other) {
      std::free(items_);
      items_ = other.items_;
      size_ = other.size_;
      capacity_ = other.capacity_;
      other.items_ = nullptr;
      other.size_ = other.capacity_ = 0;
    }
    return *this;
  }
  Records(const Records &) = delete;
  Records &operator=(const Records &) = delete;

  T &operator[](std::size_t index) { return items_[index]; }
  const T &operator[](std::size_t index) const { return items_[index]; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  T *begin() { return items_; }
  T *end() { return items_ + size_; }
  const T *begin() const { return items_; }
  const T *end() const { return items_ + size_; }

  void clear() { size_ = 0; }

  // Drops the records from `size` on.
  void shrink_to(std::size_t size) {
    if (size < size_) {
      size_ = size;
    }
  }

  void reserve(std::size_t capacity) {
    if (capacity > capacity_) {
      grow_to(capacity);
    }
  }

  void push_back(const T &item) {
    if (size_ == capacity_) {
      grow_to(capacity_ < 16 ? 16 : capacity_ + capacity_ / 2);
    }
    std::memcpy(static_cast<void *>(items_ + size_), &item, sizeof(T));
    ++size_;
  }

  void append(std::span<const T> items) {
    reserve(size_ + items.size());
    if (!items.empty()) {
      std::memcpy(static_cast<void *>(items_ + size_), items.data(), items.size() * sizeof(T));
    }
    size_ += items.size();
  }

private:
  void grow_to(std::size_t capacity) {
    void *grown = std::realloc(static_cast<void *>(items_), capacity * sizeof(T));
    if (grown == nullptr) {
      throw std::bad_alloc();
    }
    items_ = static_cast<T *>(grown);
    capacity_ = capacity;
  }

  T *items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

} // namespace markdown::detail
