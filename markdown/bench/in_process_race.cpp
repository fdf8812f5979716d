// Both libraries in one process, the text already in memory: our parser and
// HTML writer against md4c's, converting the same file in turns, so that
// neither program's way of reading its input nor its start counts, and a slow
// spell of the machine slows both alike.
//
// usage: in-process-race FILE [ROUNDS] [--all]
// --all: every extension of ours, md4c with the ones it shares with ours.
// Prints the best time of each and the median of md4c's time over ours,
// round by round, with the middle half of those ratios.
#include <md4c-html.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/html.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Output is gathered and let go 64 KiB at a time by both, as the two
// command-line programs of the benchmark write it.
constexpr std::size_t FLUSH_SIZE = std::size_t{64} * 1024;

struct Sink {
  std::string out;
  std::size_t total = 0;
  void take() {
    total += out.size();
    out.clear();
  }
};

double ours(std::string_view text, markdown::Options options, Sink &sink) {
  const auto start = Clock::now();
  markdown::Parser parser(text, options);
  markdown::HtmlWriter writer(sink.out);
  while (const markdown::Event *event = parser.next_event()) {
    writer.write(*event, parser);
    if (sink.out.size() >= FLUSH_SIZE) {
      sink.take();
    }
  }
  writer.flush();
  sink.take();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void put(const MD_CHAR *text, MD_SIZE size, void *data) {
  auto &sink = *static_cast<Sink *>(data);
  sink.out.append(text, size);
  if (sink.out.size() >= FLUSH_SIZE) {
    sink.take();
  }
}

// The seconds md4c took, or a negative number when it failed.
double theirs(std::string_view text, unsigned flags, Sink &sink) {
  const auto start = Clock::now();
  const int failed = md_html(text.data(), static_cast<MD_SIZE>(text.size()), put, &sink, flags, 0);
  sink.take();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return failed != 0 ? -1 : seconds;
}

} // namespace

int main(int argc, char **argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  const bool all = std::erase(args, "--all") > 0;
  if (args.empty() || args.size() > 2) {
    std::cerr << "usage: in-process-race FILE [ROUNDS] [--all]\n";
    return 2;
  }
  std::ifstream file{std::string(args[0]), std::ios::binary};
  if (!file) {
    std::cerr << "in-process-race: cannot read " << args[0] << "\n";
    return 1;
  }
  std::ostringstream contents;
  contents << file.rdbuf();
  const std::string text = std::move(contents).str();
  const int rounds = args.size() > 1 ? std::atoi(std::string(args[1]).c_str()) : 20;
  if (rounds < 1) {
    std::cerr << "in-process-race: ROUNDS must be a positive number\n";
    return 2;
  }

  const markdown::Options options = all ? markdown::Options::all() : markdown::Options();
  unsigned flags = MD_DIALECT_COMMONMARK;
  if (all) {
    flags |= MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS | MD_FLAG_LATEXMATHSPANS |
             MD_FLAG_WIKILINKS;
  }
  Sink sink;
  double best_ours = 1e9;
  double best_theirs = 1e9;
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    double mine = 0;
    double other = 0;
    if (round % 2 == 0) {
      mine = ours(text, options, sink);
      other = theirs(text, flags, sink);
    } else {
      other = theirs(text, flags, sink);
      mine = ours(text, options, sink);
    }
    if (other < 0) {
      std::cerr << "in-process-race: md4c failed\n";
      return 1;
    }
    best_ours = std::min(best_ours, mine);
    best_theirs = std::min(best_theirs, other);
    ratios.push_back(other / mine);
  }
  std::sort(ratios.begin(), ratios.end());
  const std::size_t n = ratios.size();
  const double median = n % 2 == 1 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
  std::printf("ours %.2f ms, md4c %.2f ms (best of %d); md4c's time over ours %.2f (%.2f-%.2f),"
              " best %.2f\n",
              best_ours * 1e3, best_theirs * 1e3, rounds, median, ratios[n / 4], ratios[3 * n / 4],
              best_theirs / best_ours);
  return sink.total == 0 && !text.empty() ? 1 : 0;
}
