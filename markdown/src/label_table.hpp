// A table of values by normalised link label, open addressing in one array:
// a lookup is a hash and a probe or two, with no allocation, and the keys
// are packed in one text, where a map of strings made a node and often a
// string per label and a walk of them all to let them go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace markdown::detail {

inline std::uint64_t label_hash(std::string_view key) {
  return std::hash<std::string_view>{}(key);
}

template <typename Value> class LabelTable {
public:
  [[nodiscard]] std::size_t size() const { return size_; }

  // The value of `key`, whose hash is `hash`, or null.
  Value *find(std::string_view key, std::uint64_t hash) {
    if (slots_.empty()) {
      return nullptr;
    }
    Slot &slot = slots_[probe(key, hash)];
    return slot.key_begin == EMPTY ? nullptr : &slot.value;
  }
  Value *find(std::string_view key) { return find(key, label_hash(key)); }
  bool contains(std::string_view key) { return find(key) != nullptr; }

  // The value of `key`, made from `value` if it had none; says whether it
  // was made.
  std::pair<Value *, bool> try_emplace(std::string_view key, std::uint64_t hash,
                                       const Value &value) {
    if ((size_ + 1) * 2 > slots_.size()) {
      grow();
    }
    Slot &slot = slots_[probe(key, hash)];
    if (slot.key_begin != EMPTY) {
      return {&slot.value, false};
    }
    slot = Slot{hash, static_cast<std::uint32_t>(keys_.size()),
                static_cast<std::uint32_t>(key.size()), value};
    keys_.append(key);
    ++size_;
    return {&slot.value, true};
  }
  std::pair<Value *, bool> try_emplace(std::string_view key, const Value &value) {
    return try_emplace(key, label_hash(key), value);
  }

  // Calls `visit(key, value)` for each, in no particular order.
  template <typename Visit> void for_each(Visit visit) const {
    for (const Slot &slot : slots_) {
      if (slot.key_begin != EMPTY) {
        visit(key_of(slot), slot.value);
      }
    }
  }

  void clear() {
    slots_.clear();
    keys_.clear();
    size_ = 0;
  }

private:
  static constexpr std::uint32_t EMPTY = UINT32_MAX; // as a slot's key_begin
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t key_begin = EMPTY;
    std::uint32_t key_size = 0;
    Value value{};
  };

  [[nodiscard]] std::string_view key_of(const Slot &slot) const {
    return std::string_view(keys_).substr(slot.key_begin, slot.key_size);
  }

  // The slot of `key`, or the empty one where it would go.
  std::size_t probe(std::string_view key, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot &slot = slots_[at];
      if (slot.key_begin == EMPTY || (slot.hash == hash && key_of(slot) == key)) {
        return at;
      }
    }
  }

  void grow() {
    std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot &slot : old) {
      if (slot.key_begin != EMPTY) {
        std::size_t at = slot.hash & mask;
        while (slots_[at].key_begin != EMPTY) {
          at = (at + 1) & mask;
        }
        slots_[at] = slot;
      }
    }
  }

  std::vector<Slot> slots_; // a power of two of them, at most half taken
  std::string keys_;
  std::size_t size_ = 0;
};

} // namespace markdown::detail
