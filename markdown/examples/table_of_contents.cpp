// The headings of a document as a nested list of contents, from its events
// alone: no HTML is written.
#include <cstddef>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <markdown/parser.hpp>

struct Heading {
  std::size_t level;
  std::string text;
};

std::vector<Heading> headings_of(std::string_view text) {
  std::vector<Heading> headings;
  bool in_heading = false;
  markdown::Parser parser(text, markdown::Options::all());
  while (const markdown::Event *event = parser.next_event()) {
    switch (event->kind) {
    case markdown::EventKind::Start:
      if (event->tag.kind() == markdown::TagKind::Heading) {
        in_heading = true;
        headings.push_back({event->tag.level(), {}});
      }
      break;
    case markdown::EventKind::End:
      if (event->tag.kind() == markdown::TagKind::Heading) {
        in_heading = false;
      }
      break;
    case markdown::EventKind::Text:
    case markdown::EventKind::Code:
    case markdown::EventKind::InlineMath:
      // Texts last only until the next top-level block: copy them.
      if (in_heading) {
        headings.back().text += event->text;
      }
      break;
    case markdown::EventKind::SoftBreak:
      if (in_heading) {
        headings.back().text += ' ';
      }
      break;
    default:
      break;
    }
  }
  return headings;
}

int main() {
  const std::string text(std::istreambuf_iterator<char>(std::cin), {});
  for (const Heading &heading : headings_of(text)) {
    std::cout << std::string(2 * (heading.level - 1), ' ') << "- " << heading.text << '\n';
  }
}
