// Highlighting throughput on the code blocks of a vault: orlume's highlighter
// against the library alone, given the same lines with no output at all.
//
// usage: orlume-highlight-bench NOTES_DIR [RUNS]
//
// Prints the figures, then one "highlight_seconds=" line that
// bench/run-build reads.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/State>

#include "core/markdown_options.hpp"
#include "markdown/parser.hpp"
#include "parse/grammars.hpp"
#include "parse/highlight.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct CodeBlock {
  // The blocks hold copies of the info string and of the code, because `text` and the parser in
  // `code_blocks` last only for one turn of the directory loop.
  std::string language;
  std::string code;
};

std::vector<CodeBlock> code_blocks(const std::filesystem::path &notes) {
  std::vector<CodeBlock> blocks;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(notes)) {
    if (entry.path().extension() != ".md") {
      continue;
    }
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    markdown::Parser parser(text, orlume::MARKDOWN_OPTIONS);
    // Keeps text outside code blocks out of the result. It also guards `blocks.back()`, which
    // needs a block already pushed.
    bool in_code = false;
    while (const std::optional<markdown::Event> event = parser.next()) {
      if (event->kind == markdown::EventKind::Start &&
          event->tag.kind() == markdown::TagKind::CodeBlock) {
        in_code = true;
        blocks.push_back({std::string(event->tag.info()), {}});
      } else if (event->kind == markdown::EventKind::End &&
                 event->tag.kind() == markdown::TagKind::CodeBlock) {
        in_code = false;
      } else if (in_code && event->kind == markdown::EventKind::Text) {
        // Appended, not assigned, so a block whose code comes in several text events is put
        // together in order.
        blocks.back().code.append(event->text);
      }
    }
  }
  return blocks;
}

// The library with nothing to do for each piece: its own speed.
class Bare final : public KSyntaxHighlighting::AbstractHighlighter {
public:
  std::size_t pieces = 0;

  // Hands one block to the library line by line, without the line breaks. "a\n\nb" gives the lines
  // "a", "" and "b"; a final line break adds no empty line, since `start` then equals the size.
  void run(const std::string &code) {
    // Fresh for each block and passed on from line to line, so that a comment or string spanning
    // lines is followed, and nothing leaks into the next block.
    KSyntaxHighlighting::State state;
    std::size_t start = 0;
    while (start < code.size()) {
      std::size_t end = code.find('\n', start);
      end = end == std::string::npos ? code.size() : end;
      const QString line = QString::fromUtf8(code.data() + start, static_cast<int>(end - start));
      state = highlightLine(line, state);
      start = end + 1;
    }
  }

protected:
  // `highlightLine` calls this back for the formatted pieces of a line. Counting is all it does,
  // so no time for building output enters the measure.
  void applyFormat(int /*offset*/, int /*length*/,
                   const KSyntaxHighlighting::Format & /*format*/) override {
    ++pieces;
  }
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    (void)std::fputs("usage: orlume-highlight-bench NOTES_DIR [RUNS]\n", stderr);
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::vector<CodeBlock> blocks = code_blocks(argv[1]);
  std::size_t bytes = 0;
  for (const CodeBlock &block : blocks) {
    bytes += block.code.size();
  }

  // Creation is timed apart, before the runs, so that its cost doesn't weigh on the throughput
  // figure.
  Clock::time_point start = Clock::now();
  orlume::Highlighter highlighter;
  const double creation = seconds_since(start);
  std::string out;
  // Far above a real run's time, so the first run replaces it; afterwards the smallest time is
  // kept, the one least disturbed by other work on the machine.
  double ours = 1e9;
  std::size_t out_bytes = 0;
  for (int run = 0; run < runs; ++run) {
    start = Clock::now();
    for (const CodeBlock &block : blocks) {
      out.clear();
      highlighter.highlight(block.language, block.code, out);
      // Counted in the first run only; adding later runs would multiply the size of the HTML by
      // their number.
      out_bytes += run == 0 ? out.size() : 0;
    }
    ours = std::min(ours, seconds_since(start));
  }

  // As the highlighter does: only the library's built-in grammars.
  (void)::setenv("XDG_DATA_HOME", "/dev/null", 1); // NOLINT(concurrency-mt-unsafe)
  (void)::setenv("XDG_DATA_DIRS", "/dev/null", 1); // NOLINT(concurrency-mt-unsafe)
  // Must come after the two variables are set: the library looks through the data directories when
  // the repository is constructed.
  const KSyntaxHighlighting::Repository repository;
  Bare bare;
  double library = 1e9;
  for (int run = 0; run < runs; ++run) {
    start = Clock::now();
    for (const CodeBlock &block : blocks) {
      const orlume::Grammar &grammar = orlume::find_grammar(block.language);
      if (grammar.definition.empty()) {
        continue; // plain text: nothing for the library to do
      }
      bare.setDefinition(repository.definitionForName(QString::fromUtf8(
          grammar.definition.data(), static_cast<int>(grammar.definition.size()))));
      bare.run(block.code);
    }
    library = std::min(library, seconds_since(start));
  }

  // Both rates divide this same total by a best time: 2,000,000 bytes in 0.05 s print as 40.00
  // MB/s.
  const double megabytes = static_cast<double>(bytes) / 1e6;
  std::printf("code blocks: %zu, %.2f MB of code, %.2f MB of HTML\n", blocks.size(), megabytes,
              static_cast<double>(out_bytes) / 1e6);
  std::printf("highlighter creation: %.1f ms\n", creation * 1e3);
  std::printf("orlume highlighter:   %8.1f ms  %6.2f MB/s (best of %d)\n", ours * 1e3,
              megabytes / ours, runs);
  std::printf("library alone:        %8.1f ms  %6.2f MB/s (no output)\n", library * 1e3,
              megabytes / library);
  std::printf("highlight_seconds=%.6f\n", ours);
  return 0;
}
