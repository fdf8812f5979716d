// The searches that skip ordinary bytes sixteen at a time: both forms of the
// search for the bytes that may start a construct (the SSSE3 one is the one
// the parser uses where the processor has it, so the other is tested here
// alone) find each byte of the set, and nothing else, at every place (the
// SSSE3 one passes over the lone full stops, hyphens and "!"); the
// search for two bytes side by side finds the pair and not its halves; the
// skip over blocks without some bytes never passes one; the search in a URL
// stops at exactly the bytes that end or change it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "scan.hpp"

namespace markdown::detail {
namespace {

constexpr std::string_view SET = "\n\\`*_[]!<&~^$\"'-.";

// Each byte value in turn, at every place of texts of 1 to 40 bytes made of
// an ordinary byte (a letter, a space, punctuation outside the set, a byte of
// a UTF-8 sequence), with a byte of the set just before the text, readable
// but no part of it. A search that `passes_lone` passes over a '.', '-' or
// '!' that the next byte does not continue, and finds "..", "--" and "![".
template <typename Search> void expect_exact(Search search, const char *name, bool passes_lone) {
  const ByteSet set = byte_set(SET);
  for (const char filler : {'a', ' ', ',', '\xC3'}) {
    for (int c = 0; c < 256; ++c) {
      const char byte = static_cast<char>(c);
      const bool lone = passes_lone && (byte == '.' || byte == '-' || byte == '!');
      const bool found_alone = SET.find(byte) != std::string_view::npos && !lone;
      const char next = byte == '!' ? '[' : byte;
      for (std::size_t size = 1; size <= 40; ++size) {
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
            const char *const begin = buffer.data() + 1;
            const char *const end = begin + size;
            // A byte outside the set is never found, continued or not.
            const bool found = found_alone || (continued && lone);
            ASSERT_EQ(search(begin, begin, end, set) - begin,
                      static_cast<std::ptrdiff_t>(found ? at : size))
                << name << ": byte " << c << (continued ? " continued" : "") << ", size " << size
                << ", at " << at << ", filler "
                << static_cast<int>(static_cast<unsigned char>(filler));
          }
        }
      }
    }
  }
}

TEST(SpecialSearch, FindsExactlyTheBytesOfTheSetAtEveryPlace) {
  expect_exact([](const char *begin, const char *p, const char *end,
                  const ByteSet &set) { return find_special(begin, p, end, set.table); },
               "SSE2", false);
#if defined(MARKDOWN_SSSE3_SEARCH)
  if (has_ssse3()) {
    expect_exact([](const char *begin, const char *p, const char *end,
                    const ByteSet &set) { return find_special_ssse3(begin, p, end, set); },
                 "SSSE3", true);
  }
#endif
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
