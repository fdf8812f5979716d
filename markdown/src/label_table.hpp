// A table of values by normalised link label, open addressing in an array
// of indices: a lookup is a hash and a probe or two, with no allocation, the
// entries lie in pieces that never move and the keys are packed in one
// text, where a map of strings made a node and often a string per label and
// a walk of them all to let them go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

  // The value of `key`, whose hash is `hash`, or null. Valid until the
  // table is cleared.
  Value *find(std::string_view key, std::uint64_t hash) {
    if (slots_.empty()) {
      return nullptr;
    }
    const std::uint32_t entry = slots_[probe(key, hash)];
    return entry == EMPTY ? nullptr : &entries_[entry].value;
  }
  Value *find(std::string_view key) { return find(key, label_hash(key)); }
  bool contains(std::string_view key) { return find(key) != nullptr; }

  // The value of `key`, made from `value` if it had none; says whether it
  // was made.
  std::pair<Value *, bool> try_emplace(std::string_view key, std::uint64_t hash,
                                       const Value &value) {
    if ((entries_.size() + 1) * 2 > slots_.size()) {
      grow();
    }
    std::uint32_t &slot = slots_[probe(key, hash)];
    if (slot != EMPTY) {
      return {&entries_[slot].value, false};
    }
    slot = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(Entry{hash, static_cast<std::uint32_t>(keys_.size()),
                             static_cast<std::uint32_t>(key.size()), value});
    keys_.append(key);
    return {&entries_.back().value, true};
  }
  std::pair<Value *, bool> try_emplace(std::string_view key, const Value &value) {
    return try_emplace(key, label_hash(key), value);
  }

  // Calls `visit(key, value)` for each, in the order they came.
  template <typename Visit> void for_each(Visit visit) const {
    for (const Entry &entry : entries_) {
      visit(key_of(entry), entry.value);
    }
  }

  void clear() {
    slots_.clear();
    entries_.clear();
    keys_.clear();
  }

private:
  static constexpr std::uint32_t EMPTY = UINT32_MAX; // a slot with no entry
  struct Entry {
    std::uint64_t hash;
    std::uint32_t key_begin;
    std::uint32_t key_size;
    Value value;
  };

  [[nodiscard]] std::string_view key_of(const Entry &entry) const {
    return std::string_view(keys_).substr(entry.key_begin, entry.key_size);
  }

  // The slot of `key`, or the empty one where it would go.
  std::size_t probe(std::string_view key, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint32_t entry = slots_[at];
      if (entry == EMPTY || (entries_[entry].hash == hash && key_of(entries_[entry]) == key)) {
        return at;
      }
    }
  }

  void grow() {
    slots_.assign(slots_.empty() ? 16 : slots_.size() * 2, EMPTY);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      std::size_t at = entries_[i].hash & mask;
      while (slots_[at] != EMPTY) {
        at = (at + 1) & mask;
      }
      slots_[at] = static_cast<std::uint32_t>(i);
    }
  }

  // The entries in the order they came, in pieces that never move; the
  // slots, a power of two of them, at most half taken, name them.
  std::deque<Entry> entries_;
  std::vector<std::uint32_t> slots_;
  std::string keys_;
};

} // namespace markdown::detail
