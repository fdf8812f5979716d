// Pathological inputs must cost time in proportion to their size: a document
// is untrusted text, and one page of brackets or backticks must not stall a
// build. Each family is parsed at two sizes, n and 2n; a time that grows much
// faster than the input is a quadratic (or worse) path in the parser.
//
// The limits are loose on purpose: the machines are shared, so a ratio only
// counts once the larger run is long enough to be more than noise, and the
// sanitizer build, several times slower, passes them too when the code is
// linear. A quadratic path doubles to about 4x, under the ratio; at 50,000
// units it is caught by the time ceiling, as it takes seconds there. Speed
// itself belongs to the benchmarks in markdown/bench.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "markdown/html.hpp"

namespace {

using Seconds = std::chrono::duration<double>;

// Twice the input may take up to this many times as long...
constexpr double MAX_RATIO = 5.0;
// ...unless the larger run stays under this: below it, timings are noise.
constexpr Seconds NOISE_FLOOR{0.050};
// Whatever the ratio, no run may take longer than this.
constexpr Seconds MAX_TIME{2.0};

std::string repeat(std::string_view unit, std::size_t count) {
  std::string text;
  text.reserve(unit.size() * count);
  for (std::size_t i = 0; i < count; ++i) {
    text += unit;
  }
  return text;
}

// For families whose pieces get longer as they go (growing depth, growing
// runs): appends piece(1), piece(2), ... until the text has `bytes` bytes, so
// that doubling n still doubles the input.
std::string grow(std::size_t bytes, const std::function<std::string(std::size_t)> &piece) {
  std::string text;
  for (std::size_t i = 1; text.size() < bytes; ++i) {
    text += piece(i);
  }
  return text;
}

// Most families are about the core syntax and must hold with and without the
// extensions; the rest only mean something with them.
enum class Modes { PlainAndAll, AllOnly };

struct Family {
  const char *name;
  std::size_t n; // the small size; the large one is 2n
  std::function<std::string(std::size_t)> make;
  Modes modes = Modes::PlainAndAll;
};

// The repeated families use 25,000 units, so the large input has 50,000;
// the grown ones are sized in bytes.
constexpr std::size_t UNITS = 25'000;
constexpr std::size_t BYTES = 100'000;

const std::vector<Family> &families() {
  static const std::vector<Family> table = {
      // Brackets: openers that never close, and links that never end.
      {"nested [", UNITS, [](std::size_t n) { return repeat("[", n); }},
      {"nested ![", UNITS, [](std::size_t n) { return repeat("![", n); }},
      {"[ n a ] n", UNITS, [](std::size_t n) { return repeat("[", n) + "a" + repeat("]", n); }},
      {"[a]( unclosed", UNITS, [](std::size_t n) { return repeat("[a](", n); }},
      {"[a](<b unclosed", UNITS, [](std::size_t n) { return repeat("[a](<b", n); }},
      {"[a](b unclosed", UNITS, [](std::size_t n) { return repeat("[a](b", n); }},

      // Emphasis: delimiters that never match, or match across long stacks.
      {"*a openers", UNITS, [](std::size_t n) { return repeat("*a ", n); }},
      {"*a openers then a* closers", UNITS,
       [](std::size_t n) { return repeat("*a ", n) + repeat("a* ", n); }},
      // Each "_" closer would look back over every "*" opener for a partner.
      {"*a openers then a_ closers", UNITS,
       [](std::size_t n) { return repeat("*a ", n) + repeat("a_ ", n); }},
      {"**a", UNITS, [](std::size_t n) { return repeat("**a", n); }},
      // Pairs that close at once behind a bracket or a run still open: none
      // of it can be written out before the paragraph ends.
      {"[ then *e* pairs", 5 * UNITS, [](std::size_t n) { return "[ " + repeat("*e* ", n); }},
      {"a*b then *e* pairs", 5 * UNITS, [](std::size_t n) { return "a*b " + repeat("*e* ", n); }},
      {"_a openers", UNITS, [](std::size_t n) { return repeat("_a ", n); }},
      {"a_ closers", UNITS, [](std::size_t n) { return repeat("a_ ", n); }},
      {"_ runs of growing length", BYTES,
       [](std::size_t n) {
         return grow(n, [](std::size_t i) { return std::string(i, '_') + "a "; });
       }},
      {"*_ alternating", UNITS, [](std::size_t n) { return repeat("*_", n); }},
      {"*a_b alternating", UNITS, [](std::size_t n) { return repeat("*a_b", n); }},
      {"a**b", UNITS, [](std::size_t n) { return repeat("a**b", n); }},
      {"**_", UNITS, [](std::size_t n) { return repeat("**_", n); }},
      {"nested emphasis *a **a ***a ... a*** a** a*", BYTES,
       [](std::size_t n) {
         std::size_t depth = 0;
         std::string text = grow(n / 2, [&depth](std::size_t i) {
           depth = i;
           return std::string(i, '*') + "a ";
         });
         for (std::size_t i = depth; i > 0; --i) {
           text += "a" + std::string(i, '*') + " ";
         }
         return text;
       }},

      // Containers, far deeper than the nesting cap.
      {"nested >", UNITS, [](std::size_t n) { return repeat(">", n) + " a\n"; }},
      {"> lines of growing depth", BYTES,
       [](std::size_t n) {
         return grow(n, [](std::size_t i) { return repeat("> ", i) + "a\n"; });
       }},
      {"nested - ", UNITS, [](std::size_t n) { return repeat("- ", n) + "a\n"; }},
      {"nested 1. ", UNITS, [](std::size_t n) { return repeat("1. ", n) + "a\n"; }},
      {"- lines of growing indent", BYTES,
       [](std::size_t n) {
         return grow(n, [](std::size_t i) { return std::string(2 * i, ' ') + "- a\n"; });
       }},

      // Code spans: runs of backticks that no later run closes.
      {"backtick runs of growing length", BYTES,
       [](std::size_t n) {
         return grow(n, [](std::size_t i) { return std::string(i, '`') + " "; });
       }},
      {"`a``b```c", BYTES,
       [](std::size_t n) {
         return grow(n, [](std::size_t i) {
           return std::string(i, '`') + static_cast<char>('a' + i % 26);
         });
       }},

      // Raw HTML that never ends. The leading "a" keeps it inside a paragraph,
      // where each one is an inline candidate, not the start of an HTML block.
      {"<!-- unclosed", UNITS, [](std::size_t n) { return "a " + repeat("<!--", n); }},
      {"<? unclosed", UNITS, [](std::size_t n) { return "a " + repeat("<?", n); }},
      {"<![CDATA[ unclosed", UNITS, [](std::size_t n) { return "a " + repeat("<![CDATA[", n); }},
      {"<!a declaration unclosed", UNITS, [](std::size_t n) { return "a " + repeat("<!a ", n); }},
      {"<a tag unclosed", UNITS, [](std::size_t n) { return "a " + repeat("<a ", n); }},
      {"&# partial entity", UNITS, [](std::size_t n) { return repeat("&#", n); }},
      {"&amp partial entity", UNITS, [](std::size_t n) { return repeat("&amp", n); }},

      // Link reference definitions and the lookups of their labels.
      // Half the units: from some 25,000 labels on, the table of definitions
      // outgrows the caches and each label costs more by itself. A quadratic
      // path over definitions still shows in "many references", with 50,000.
      {"many definitions", UNITS / 2,
       [](std::size_t n) {
         std::string text;
         for (std::size_t i = 0; i < n; ++i) {
           text += "[a" + std::to_string(i) + "]: /u\n";
         }
         return text;
       }},
      {"many references", UNITS,
       [](std::size_t n) {
         std::string text;
         for (std::size_t i = 0; i < n; ++i) {
           text += "[a" + std::to_string(i) + "]: /u\n";
         }
         text += "\n";
         for (std::size_t i = 0; i < n; ++i) {
           text += "[a" + std::to_string(i) + "] ";
         }
         return text;
       }},
      // Each label used before a "[label]:" that is no definition, in code:
      // the parser reads on past each place in turn.
      {"uses before places that define nothing", UNITS,
       [](std::size_t n) {
         std::string text;
         for (std::size_t i = 0; i < n; ++i) {
           const std::string label = "[b" + std::to_string(i) + "]";
           text.append("[a] ").append(label).append("\n\n```\n[a]: /u\n");
           text.append(label).append(": /u\n```\n\n");
         }
         return text;
       }},
      {"many unmatched references", UNITS,
       [](std::size_t n) {
         std::string text = "[a]: /u\n\n";
         for (std::size_t i = 0; i < n; ++i) {
           text += "[b" + std::to_string(i) + "][c" + std::to_string(i) + "] ";
         }
         return text;
       }},

      // Tables.
      {"table with many columns", UNITS,
       [](std::size_t n) {
         const std::string row = repeat("| a ", n) + "|\n";
         return row + repeat("|---", n) + "|\n" + repeat(row, 4);
       },
       Modes::AllOnly},
      {"table with many rows", UNITS,
       [](std::size_t n) {
         return "| a | b | c |\n|:--|:-:|--:|\n" + repeat("| a | b | c |\n", n);
       },
       Modes::AllOnly},
      {"lines of |", UNITS, [](std::size_t n) { return repeat("|\n", n); }},
      // One run of text, joined in the parser's storage while the references
      // are stored there too, between its pieces.
      {"one text run of numeric references", UNITS,
       [](std::size_t n) { return repeat("a&#65;", n); }},

      // The extensions' own delimiters, openers that never close.
      {"[[ unclosed", UNITS, [](std::size_t n) { return repeat("[[", n); }, Modes::AllOnly},
      {"[^ unclosed", UNITS, [](std::size_t n) { return repeat("[^a", n); }, Modes::AllOnly},
      {"~a openers", UNITS, [](std::size_t n) { return repeat("~a ", n); }, Modes::AllOnly},
      {"~~a openers", UNITS, [](std::size_t n) { return repeat("~~a ", n); }, Modes::AllOnly},
      {"^a openers", UNITS, [](std::size_t n) { return repeat("^a ", n); }, Modes::AllOnly},
      {"$ runs of growing length", BYTES,
       [](std::size_t n) {
         return grow(n, [](std::size_t i) { return std::string(i, '$') + "a"; });
       },
       Modes::AllOnly},
      {"quote openers", UNITS, [](std::size_t n) { return repeat("\"a 'a ", n); }, Modes::AllOnly},
      {"unclosed front matter", UNITS, [](std::size_t n) { return "---\n" + repeat("a: b\n", n); },
       Modes::AllOnly},
      {"many definition list terms", UNITS, [](std::size_t n) { return repeat("a\n: b\n", n); },
       Modes::AllOnly},
  };
  return table;
}

volatile std::size_t sink = 0;

// Every run starts from the same allocator state. glibc raises its mmap
// threshold as large blocks are freed, up to 32 MB, and keeps freed pages
// mapped: a small input would reuse pages that earlier runs left behind while
// a large one gets fresh pages, a step of several times that looks like a
// quadratic path. With a fixed threshold and the free pages handed back
// before each run, both sizes pay for their memory alike.
void reset_allocator() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 128 * 1024); // NOLINT(concurrency-mt-unsafe): the test has one thread
  malloc_trim(0);
#endif
}

// The processor time of this thread: a run that waits for a processor, with
// more tests than processors running beside it, is not charged the wait.
Seconds thread_time() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return Seconds(static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9);
}

Seconds time_once(const std::string &input, markdown::Options options) {
  reset_allocator();
  const Seconds start = thread_time();
  const std::string html = markdown::to_html(input, options);
  const Seconds took = thread_time() - start;
  sink = html.size(); // keeps the call from being optimised away
  return took;
}

bool grows_too_fast(Seconds small, Seconds large) {
  return large > MAX_TIME || (large > NOISE_FLOOR && large / small > MAX_RATIO);
}

double ms(Seconds time) {
  return time.count() * 1000.0;
}

TEST(Pathological, TimeGrowsLinearly) {
  struct Mode {
    const char *name;
    markdown::Options options;
  };
  const Mode plain{"plain", markdown::Options()};
  const Mode all{"all", markdown::Options::all()};

  for (const Family &family : families()) {
    std::vector<Mode> modes = {all};
    if (family.modes == Modes::PlainAndAll) {
      modes.insert(modes.begin(), plain);
    }
    for (const Mode &mode : modes) {
      SCOPED_TRACE(std::string(family.name) + " (" + mode.name + ")");
      const std::string small = family.make(family.n);
      const std::string large = family.make(2 * family.n);

      // The best of three runs, so that a run slowed by the machine does not
      // count. The large input, the costly one, is run again only while its
      // time would fail, up to six times: with the sanitizers and the other
      // tests beside it, three were seen to be slowed all alike. A run past
      // the limit is not repeated either way.
      Seconds small_time = time_once(small, mode.options);
      for (int i = 1; i < 3 && small_time <= MAX_TIME; ++i) {
        small_time = std::min(small_time, time_once(small, mode.options));
      }
      if (small_time > MAX_TIME) {
        ADD_FAILURE() << "too slow: " << small.size() << " B took " << ms(small_time) << " ms";
        continue;
      }
      Seconds large_time = Seconds::max();
      for (int i = 0; i < 6 && grows_too_fast(small_time, large_time); ++i) {
        const Seconds took = time_once(large, mode.options);
        large_time = std::min(large_time, took);
        if (took > MAX_TIME) {
          break;
        }
      }
      char line[160];
      static_cast<void>(std::snprintf(line, sizeof line,
                                      "%-45s %-5s %8zu B %9.2f ms  %8zu B %9.2f ms  x%.1f",
                                      family.name, mode.name, small.size(), ms(small_time),
                                      large.size(), ms(large_time), large_time / small_time));
      std::cout << line << "\n";
      if (grows_too_fast(small_time, large_time)) {
        ADD_FAILURE() << "too slow for twice the input: " << line;
      }
    }
  }
}

// The heap in use, as the allocator counts it.
std::size_t heap_in_use() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#else
  return 0;
#endif
}

// A paragraph of one long line needs memory in proportion to its text, also
// while an opener that could still make a link stands before it all; so does
// a table of many rows. The heap is sampled as the events are pulled, every
// few thousand events.
TEST(Pathological, LongParagraphsAndTablesNeedLittleMemory) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the heap in use is read from glibc's allocator";
#endif
  constexpr std::size_t UNITS = 500000;
  const struct {
    const char *name;
    std::string text;
  } cases[] = {
      {"emphasis", repeat("*e* ", UNITS)},
      {"emphasis after an unclosed [", "[" + repeat("*e* ", UNITS)},
      {"emphasis after an unclosed ![", "![" + repeat("*e* ", UNITS)},
      {"links and code after an unclosed [[", "[[" + repeat("[a](b) `c` ", UNITS / 2)},
      {"a table of many rows",
       "| a | b | c |\n|:--|:-:|--:|\n" + repeat("| a | b | c |\n", UNITS / 4)},
  };
  for (const auto &c : cases) {
    reset_allocator();
    const std::size_t before = heap_in_use();
    std::size_t peak = before;
    std::size_t events = 0;
    markdown::Parser parser(c.text, markdown::Options::all());
    while (parser.next()) {
      if (++events % 4096 == 0) {
        peak = std::max(peak, heap_in_use());
      }
    }
    const double ratio = static_cast<double>(peak - before) / static_cast<double>(c.text.size());
    EXPECT_LT(ratio, 4.0) << c.name << ": " << peak - before << " B for " << c.text.size()
                          << " B of text";
  }
}

} // namespace
