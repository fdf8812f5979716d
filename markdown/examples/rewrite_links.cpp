// A filter between the parser and the HTML writer: links to other notes
// ("note.md", "note.md#part", "[[note]]") point at their pages ("note.html").
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <markdown/html.hpp>
#include <markdown/parser.hpp>

class LinkRewriter {
public:
  explicit LinkRewriter(markdown::Parser &parser) : parser_(parser) {}

  // An event source, as markdown::Parser is: the writer pulls from it.
  std::optional<markdown::Event> next() {
    std::optional<markdown::Event> event = parser_.next();
    if (event && event->kind == markdown::EventKind::Start &&
        event->tag.kind() == markdown::TagKind::Link) {
      const markdown::Tag &tag = event->tag;
      if (const auto page = page_of(tag)) {
        // The event's texts are views: the new destination needs a home that
        // lasts until the writer has written the tag, the next call at least.
        destination_ = *page;
        return markdown::Event::start(
            markdown::Tag::link(false, tag.link_type(), destination_, tag.title(), tag.id()));
      }
    }
    return event;
  }

private:
  // The page a link to a note goes to; nothing for any other link.
  static std::optional<std::string> page_of(const markdown::Tag &tag) {
    const std::string_view destination = tag.destination();
    if (tag.link_type() == markdown::LinkType::Wiki ||
        tag.link_type() == markdown::LinkType::WikiWithText) {
      return std::string(destination) + ".html";
    }
    if (destination.find("://") != std::string_view::npos) {
      return std::nullopt;
    }
    const std::size_t end = destination.find('#');
    const std::string_view path = destination.substr(0, end);
    if (!path.ends_with(".md")) {
      return std::nullopt;
    }
    std::string page(path.substr(0, path.size() - 3));
    page += ".html";
    if (end != std::string_view::npos) {
      page += destination.substr(end);
    }
    return page;
  }

  markdown::Parser &parser_;
  std::string destination_;
};

int main() {
  const std::string text(std::istreambuf_iterator<char>(std::cin), {});
  markdown::Parser parser(text, markdown::Options::all());
  LinkRewriter rewriter(parser);
  std::string html;
  markdown::push_html(html, rewriter);
  std::cout << html;
}
