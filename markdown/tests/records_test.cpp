// The windows of records the parser keeps of blocks, lines and inline items:
// whatever is added and let go, in whatever order of growth, every record of
// the window holds what was stored under its number, for the plain window
// and for the ring (which lets go without moving and wraps round), with and
// without a pinned first record (which a ring keeps in its first slot,
// skipping the numbers that come back to it).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

#include "records.hpp"

namespace markdown::detail {
namespace {

struct Record {
  std::uint64_t number;
  std::uint32_t check;
};

template <typename... Traits> void expect_window_kept(std::uint32_t seed) {
  constexpr bool KEEPS_ROOT = (std::is_same_v<Traits, KeepRoot> || ...);
  Records<Record, Traits...> records;
  std::mt19937 random(seed);
  std::size_t first = 0;          // the lowest number still in use
  std::vector<std::size_t> given; // the numbers records got, in order
  const auto expect_window = [&] {
    if (KEEPS_ROOT && records.size() > 0) {
      ASSERT_EQ(records[0].number, 0U);
    }
    for (const std::size_t n : given) {
      if (n >= first) {
        ASSERT_EQ(records[n].number, n) << "seed " << seed;
        ASSERT_EQ(records[n].check, static_cast<std::uint32_t>(n * 2654435761U));
      }
    }
  };
  for (int round = 0; round < 400; ++round) {
    // Runs of additions as long as a window, and more, so that rings wrap
    // and grow while they wrap.
    const std::size_t added = random() % 200;
    for (std::size_t i = 0; i < added; ++i) {
      const std::size_t n = records.size();
      ASSERT_TRUE(given.empty() || n > given.back()) << "seed " << seed;
      given.push_back(n);
      Record &record = records.emplace_back();
      record.number = n;
      record.check = static_cast<std::uint32_t>(n * 2654435761U);
    }
    expect_window();
    if (records.size() > first && random() % 3 != 0) {
      first += random() % (records.size() - first + 1);
      first = std::max<std::size_t>(first, KEEPS_ROOT ? 1 : 0);
      records.release_below(first);
      expect_window();
    }
    if (round == 200) {
      records.clear();
      first = 0;
      given.clear();
    }
  }
}

TEST(Records, TheWindowHoldsWhatWasStored) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    expect_window_kept<>(seed);
    expect_window_kept<KeepRoot>(seed);
    expect_window_kept<Ring>(seed);
    expect_window_kept<KeepRoot, Ring>(seed);
  }
}

} // namespace
} // namespace markdown::detail
