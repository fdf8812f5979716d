// The searches that skip ordinary bytes sixteen at a time: the search for
// the bytes that may start a construct, with each way of marking them that
// the processor has (the parser uses the fastest, so the others are tested
// here alone), finds each byte of the set, and nothing else, at every place,
// passes over the lone full stops, hyphens and "!", and walked through a
// text from place to place finds what a byte at a time finds; the search
// for two bytes side by side finds the pair and not its halves; the skip
// over blocks without some bytes never passes one; the search in a URL
// stops at exactly the bytes that end or change it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scan.hpp"

namespace markdown::detail {
namespace {

constexpr std::string_view SET = "\n\\`*_[]!<&~^$\"'-.";

// The ways of marking the bytes of a set that this processor has.
std::vector<std::pair<const char *, MarksOf>> ways_of_marking() {
  std::vector<std::pair<const char *, MarksOf>> ways{{"table", marks_of_table}};
#if defined(MARKDOWN_SSSE3_SEARCH)
  if (has_ssse3()) {
    ways.emplace_back("SSSE3", marks_of_ssse3);
  }
#endif
  return ways;
}

// Each byte value in turn, at every place of texts of 1 to 40 bytes and of
// sizes about the 64 of a window, made of an ordinary byte (a letter, a
// space, punctuation outside the set, a byte of a UTF-8 sequence), with a
// byte of the set just before the text, readable but no part of it. A '.',
// '-' or '!' that the next byte does not continue is passed over; "..", "--"
// and "![" are found.
TEST(SpecialSearch, FindsExactlyTheBytesOfTheSetAtEveryPlace) {
  const ByteSet set = byte_set(SET);
  std::vector<std::size_t> sizes;
  for (std::size_t size = 1; size <= 40; ++size) {
    sizes.push_back(size);
  }
  sizes.insert(sizes.end(), {63, 64, 65, 100, 127, 128, 129});
  for (const auto &[name, marks_of] : ways_of_marking()) {
    SpecialSearch search(marks_of);
    for (const char filler : {'a', ' ', ',', '\xC3'}) {
      for (int c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        const bool lone = byte == '.' || byte == '-' || byte == '!';
        const bool found_alone = SET.find(byte) != std::string_view::npos && !lone;
        const char next = byte == '!' ? '[' : byte;
        for (const std::size_t size : sizes) {
          for (std::size_t at = 0; at < size; ++at) {
            for (const bool continued : {false, true}) {
              if (continued && (at + 1 == size || next == filler)) {
                continue;
              }
              std::string buffer = "*" + std::string(size, filler);
              buffer[1 + at] = byte;
              if (continued) {
                buffer[2 + at] = next;
              }
              // A byte outside the set is never found, continued or not.
              const bool found = found_alone || (continued && lone);
              search.reset();
              ASSERT_EQ(search.find(std::string_view(buffer).substr(1), 0, set), found ? at : size)
                  << name << ": byte " << c << (continued ? " continued" : "") << ", size " << size
                  << ", at " << at << ", filler "
                  << static_cast<int>(static_cast<unsigned char>(filler));
            }
          }
        }
      }
    }
  }
}

// Texts of 0 to 200 bytes full of bytes of the set, searched from every
// place and walked through by steps of 1 to 70 bytes from one found byte to
// the next: the window of one search serves the next only where it holds.
TEST(SpecialSearch, WalkedThroughATextFindsWhatEachByteSays) {
  const ByteSet set = byte_set(SET);
  const std::string_view pieces = "ab*c de[f`]g.h--i!j![k..l\\mn\nop&q<r_s~t";
  for (const auto &[name, marks_of] : ways_of_marking()) {
    SpecialSearch search(marks_of);
    for (std::size_t size = 0; size <= 200; ++size) {
      std::string text;
      for (std::size_t i = 0; i < size; ++i) {
        text += pieces[(i * 7 + size) % pieces.size()];
      }
      // A byte at a time: where the next one that may start something is.
      const auto expected = [&text, &set](std::size_t from) {
        for (; from < text.size(); ++from) {
          if (set.table[static_cast<unsigned char>(text[from])] &&
              !starts_nothing(text.data() + from, text.data() + text.size())) {
            break;
          }
        }
        return std::min(from, text.size());
      };
      for (std::size_t from = 0; from < size; ++from) {
        search.reset();
        ASSERT_EQ(search.find(text, from, set), expected(from))
            << name << ": size " << size << ", from " << from;
      }
      for (std::size_t step = 1; step <= 70; ++step) {
        search.reset();
        for (std::size_t from = 0; from < size;) {
          const std::size_t found = search.find(text, from, set);
          ASSERT_EQ(found, expected(from))
              << name << ": size " << size << ", from " << from << ", step " << step;
          from = found + step;
        }
      }
    }
  }
}

// "]:" at every place of texts of 0 to 150 bytes full of lone "]" and ":"
// (and ":]", the pair the wrong way round), searched from every place: found
// where it starts at or after the start of the search, else npos.
TEST(PairSearch, FindsTheTwoBytesOnlySideBySide) {
  for (std::size_t size = 0; size <= 150; ++size) {
    for (std::size_t at = 0; at <= size; ++at) {
      std::string text;
      for (std::size_t i = 0; i < size; ++i) {
        text += ":]a]b:x"[i % 7];
      }
      // No "]:" in the filler: each "]" is followed by a letter or ends the text.
      ASSERT_EQ(text.find("]:"), std::string::npos);
      if (at + 2 <= size) {
        text[at] = ']';
        text[at + 1] = ':';
      }
      for (std::size_t from = 0; from <= size + 1; ++from) {
        ASSERT_EQ((find_pair<']', ':'>(text, from)), text.find("]:", from))
            << "size " << size << ", pair at " << at << ", from " << from;
      }
    }
  }
}

// Texts of 0 to 300 bytes with a carriage return or a NUL at each place, or
// none: the skip stops at or before it, and the search from there finds it.
TEST(BlockSkip, NeverPassesTheBytes) {
  for (std::size_t size = 0; size <= 300; ++size) {
    for (std::size_t at = 0; at <= size; ++at) {
      for (const char byte : {'\r', '\0'}) {
        std::string text(size, 'x');
        if (at < size) {
          text[at] = byte;
        }
        const char *const begin = text.data();
        const char *const end = begin + size;
        const char *const from = skip_blocks_without<'\0', '\r'>(begin, end);
        ASSERT_LE(from - begin, static_cast<std::ptrdiff_t>(at))
            << "size " << size << ", at " << at;
        ASSERT_EQ((find_byte_of<'\0', '\r'>(begin, from, end) - begin),
                  static_cast<std::ptrdiff_t>(at))
            << "size " << size << ", at " << at;
      }
    }
  }
}

// Spaces counted up to the first other byte (a tab, a letter, a NUL, a
// byte of UTF-8), wherever it stands in texts of 0 to 40 bytes, and never
// past the end.
TEST(SpaceCount, StopsAtTheFirstOtherByte) {
  for (std::size_t size = 0; size <= 40; ++size) {
    for (std::size_t at = 0; at <= size; ++at) {
      for (const char other : {'\t', 'x', '\0', '\xC3'}) {
        std::string text(size, ' ');
        if (at < size) {
          text[at] = other;
        }
        text += "   "; // past the end: not to be counted
        EXPECT_EQ(count_spaces(text.data(), text.data() + size), at)
            << "size " << size << ", at " << at;
      }
    }
  }
}

// Each byte value at every place of texts of 1 to 40 bytes of URL-like
// filler, searched from the start and from the middle, for the sets of link
// destinations and of autolinks.
template <char... Bytes> void expect_stops(const char *name) {
  const auto is_stop = [](unsigned char c) {
    return c <= ' ' || c == 0x7F || ((c == static_cast<unsigned char>(Bytes)) || ...);
  };
  for (const char filler : {'a', '/', '%', '\xC3'}) {
    for (int c = 0; c < 256; ++c) {
      for (std::size_t size = 1; size <= 40; ++size) {
        for (std::size_t at = 0; at < size; ++at) {
          std::string text(size, filler);
          text[at] = static_cast<char>(c);
          for (const std::size_t from : {std::size_t{0}, size / 2}) {
            const std::size_t expected =
                is_stop(static_cast<unsigned char>(c)) && at >= from ? at : size;
            ASSERT_EQ(find_space_control_or<Bytes...>(text, from), expected)
                << name << ": byte " << c << ", size " << size << ", at " << at << ", from "
                << from;
          }
        }
      }
    }
  }
}

TEST(UrlStop, StopsAtExactlyTheBytesToLookAt) {
  expect_stops<'\\', '(', ')'>("destination");
  expect_stops<'<', '>'>("autolink");
}

} // namespace
} // namespace markdown::detail
