// Runs Markdown examples through the parser and the HTML writer and compares
// the output with the expected HTML. Reads either the plain format written by
// export_commonmark.mjs (--examples FILE) or documents in CommonMark's
// example format (--document FILE): a line of 32 backticks and
// "example", the Markdown, a line ".", the HTML, a line of 32 backticks; a
// "→" stands for a tab, "␋" for a vertical tab and "␌" for a form feed.
// Prints "N passed, M failed"; fails on any failure.
#include <array>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "markdown/html.hpp"

namespace {

struct Example {
  std::string name;
  std::string markdown;
  std::string html;
};

std::string read_file(const std::string &path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) {
    std::cerr << "cannot read " << path << "\n";
    std::exit(2); // NOLINT(concurrency-mt-unsafe): a single-threaded test program
  }
  std::ostringstream content;
  content << stream.rdbuf();
  return content.str();
}

std::vector<Example> read_examples(const std::string &text) {
  std::vector<Example> examples;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t header_end = text.find('\n', at);
    const std::size_t sizes_end = text.find('\n', header_end + 1);
    Example example;
    example.name = text.substr(at + 1, header_end - at - 1);
    std::istringstream sizes(text.substr(header_end + 1, sizes_end - header_end - 1));
    std::size_t markdown_size = 0;
    std::size_t html_size = 0;
    sizes >> markdown_size >> html_size;
    example.markdown = text.substr(sizes_end + 1, markdown_size);
    example.html = text.substr(sizes_end + 1 + markdown_size, html_size);
    examples.push_back(std::move(example));
    at = sizes_end + 1 + markdown_size + html_size;
  }
  return examples;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The visible stand-ins of the control characters a document may need.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> CONTROL_SYMBOLS{
    {{"→", "\t"}, {"␋", "\v"}, {"␌", "\f"}}};

std::vector<Example> read_document(const std::string &path, const std::string &text) {
  static const std::string FENCE(32, '`');
  std::vector<Example> examples;
  std::istringstream lines(text);
  std::string line;
  int line_number = 0;
  while (std::getline(lines, line)) {
    ++line_number;
    if (line != FENCE + " example") {
      continue;
    }
    Example example;
    example.name = path + ":" + std::to_string(line_number);
    bool in_html = false;
    while (std::getline(lines, line)) {
      ++line_number;
      if (line == FENCE) {
        break;
      }
      if (line == "." && !in_html) {
        in_html = true;
        continue;
      }
      (in_html ? example.html : example.markdown) += line + "\n";
    }
    for (std::string *text : {&example.markdown, &example.html}) {
      for (const auto &[symbol, control] : CONTROL_SYMBOLS) {
        *text = replace_all(*text, symbol, control);
      }
    }
    examples.push_back(std::move(example));
  }
  return examples;
}

// Hides only what HTML lets differ: a quote raw or as an entity, and line
// feeds between two tags.
std::string normalize(std::string html) {
  html = replace_all(html, "&quot;", "\"");
  html = replace_all(html, "&#39;", "'");
  return replace_all(html, ">\n<", "><");
}

} // namespace

int main(int argc, char **argv) {
  std::vector<Example> examples;
  markdown::Options options;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--examples" && i + 1 < argc) {
      const std::vector<Example> more = read_examples(read_file(argv[++i]));
      examples.insert(examples.end(), more.begin(), more.end());
    } else if (arg == "--document" && i + 1 < argc) {
      const std::string path = argv[++i];
      const std::vector<Example> more = read_document(path, read_file(path));
      examples.insert(examples.end(), more.begin(), more.end());
    } else if (arg == "--all") {
      options = markdown::Options::all();
    } else if (arg == "--verbose") {
      verbose = true;
    } else {
      std::cerr
          << "usage: example_runner [--all] [--verbose] (--examples FILE | --document FILE)...\n";
      return 2;
    }
  }
  int passed = 0;
  int failed = 0;
  for (const Example &example : examples) {
    const std::string actual = markdown::to_html(example.markdown, options);
    if (normalize(actual) == normalize(example.html)) {
      ++passed;
      continue;
    }
    ++failed;
    if (verbose || failed <= 20) {
      std::cout << "FAILED " << example.name << "\n--- markdown\n"
                << example.markdown << "--- expected\n"
                << example.html << "--- actual\n"
                << actual << "---\n";
    }
  }
  if (examples.empty()) {
    std::cerr << "no examples found\n";
    return 2;
  }
  std::cout << passed << " passed, " << failed << " failed\n";
  return failed == 0 ? 0 : 1;
}
