// libFuzzer target: any input must parse and turn into HTML, and the event
// stream must keep the shape that the HTML writer and other consumers rely on.
//
// Input: one selector byte choosing the options (none, all, or one flag
// alone), then the Markdown text.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/event.hpp"
#include "markdown/html.hpp"
#include "markdown/parser.hpp"

namespace {

using markdown::Event;
using markdown::EventKind;
using markdown::is_inline;
using markdown::Tag;
using markdown::TagKind;

// Counted from all() so that a new flag is fuzzed as soon as all() has it.
constexpr unsigned FLAG_COUNT = std::popcount(markdown::Options::all().bits());

markdown::Options options_for(std::uint8_t selector) {
  const unsigned choice = selector % (FLAG_COUNT + 2);
  if (choice == 0) {
    return {};
  }
  if (choice == 1) {
    return markdown::Options::all();
  }
  return {static_cast<markdown::Options::Flag>(1U << (choice - 2))};
}

[[noreturn]] void fail(const char *what, std::size_t event_index) {
  static_cast<void>(std::fprintf(stderr, "fuzz_markdown: invariant broken at event %zu: %s\n",
                                 event_index, what));
  std::abort();
}

// Elements whose content is inline only.
bool holds_inline_only(TagKind kind) {
  return is_inline(kind) || kind == TagKind::Paragraph || kind == TagKind::Heading ||
         kind == TagKind::TableCell;
}

// Elements whose content is raw lines, never other elements.
bool holds_lines_only(TagKind kind) {
  return kind == TagKind::CodeBlock || kind == TagKind::HtmlBlock || kind == TagKind::MetadataBlock;
}

// Elements whose only children are elements of one kind (items, rows, cells).
bool holds_elements_only(TagKind kind) {
  return kind == TagKind::List || kind == TagKind::Table || kind == TagKind::TableHead ||
         kind == TagKind::TableRow || kind == TagKind::DefinitionList;
}

// Whether inline content may come directly inside `parent`: paragraphs are
// left out only in the items of tight lists (and maybe in definition lists
// and footnotes), never at the top or in a block quote.
bool holds_inline(std::optional<TagKind> parent) {
  return parent && !holds_elements_only(*parent) && !holds_lines_only(*parent) &&
         parent != TagKind::BlockQuote;
}

// The parent that an element must have, when its kind fixes it.
bool parent_fits(TagKind child, std::optional<TagKind> parent) {
  const auto is = [&](TagKind kind) { return parent == kind; };
  switch (child) {
  case TagKind::Item:
    return is(TagKind::List);
  case TagKind::TableHead:
  case TagKind::TableRow:
    return is(TagKind::Table);
  case TagKind::TableCell:
    return is(TagKind::TableHead) || is(TagKind::TableRow);
  case TagKind::DefinitionListTitle:
  case TagKind::DefinitionListDefinition:
    return is(TagKind::DefinitionList);
  case TagKind::MetadataBlock:
    return !parent.has_value();
  default:
    // A list holds items and nothing else, a table rows, a row cells.
    return !parent || !holds_elements_only(*parent);
  }
}

// The fields that a Start and its End must agree on. Views are compared by
// content: an End may carry a copy of the Start's strings.
bool same_tag(const Tag &a, const Tag &b) {
  return a.kind() == b.kind() && a.level() == b.level() && a.id() == b.id() &&
         a.classes().size() == b.classes().size() &&
         a.attributes().size() == b.attributes().size() && a.alert() == b.alert() &&
         a.code_block() == b.code_block() && a.info() == b.info() && a.start() == b.start() &&
         a.label() == b.label() && a.alignments().size() == b.alignments().size() &&
         a.link_type() == b.link_type() && a.destination() == b.destination() &&
         a.title() == b.title() && a.metadata() == b.metadata();
}

// Passes the events of a parser through, checking each on the way. Every
// view is read byte by byte so that AddressSanitizer sees a dangling one even
// where the writer would not look at it.
class CheckedSource {
public:
  explicit CheckedSource(markdown::Parser &parser) : parser_(parser) {}

  std::optional<Event> next() {
    std::optional<Event> event = parser_.next();
    if (!event) {
      if (!open_.empty()) {
        fail("the document ended with elements still open", count_);
      }
      ended_ = true;
      return event;
    }
    check(*event);
    ++count_;
    return event;
  }

  void finish() const {
    if (!ended_) {
      fail("the writer stopped before the end of the events", count_);
    }
    volatile unsigned sink = checksum_;
    static_cast<void>(sink);
  }

private:
  void touch(std::string_view text) {
    for (const char c : text) {
      checksum_ = checksum_ * 31 + static_cast<unsigned char>(c);
    }
  }

  void touch(const Tag &tag) {
    touch(tag.id());
    touch(tag.info());
    touch(tag.label());
    touch(tag.destination());
    touch(tag.title());
    for (const std::string_view name : tag.classes()) {
      touch(name);
    }
    for (const markdown::HeadingAttribute &attribute : tag.attributes()) {
      touch(attribute.key);
      touch(attribute.value);
    }
    for (const markdown::Alignment alignment : tag.alignments()) {
      checksum_ += static_cast<unsigned>(alignment);
    }
  }

  std::optional<TagKind> parent() const {
    if (open_.empty()) {
      return std::nullopt;
    }
    return open_.back().kind();
  }

  void check(const Event &event) {
    touch(event.text);
    const std::optional<TagKind> up = parent();
    switch (event.kind) {
    case EventKind::Start:
      touch(event.tag);
      check_start(event.tag, up);
      open_.push_back(event.tag);
      if (event.tag.kind() == TagKind::BlockQuote || event.tag.kind() == TagKind::Item) {
        if (++containers_ > markdown::MAX_NESTING) {
          fail("block quotes and list items nested deeper than MAX_NESTING", count_);
        }
      }
      break;
    case EventKind::End:
      touch(event.tag);
      if (open_.empty()) {
        fail("an End without a Start", count_);
      }
      if (open_.back().kind() != event.tag.kind()) {
        fail("an End of another kind than the innermost open Start", count_);
      }
      if (!same_tag(open_.back(), event.tag)) {
        fail("an End whose tag differs from its Start's", count_);
      }
      if (event.tag.kind() == TagKind::BlockQuote || event.tag.kind() == TagKind::Item) {
        --containers_;
      }
      open_.pop_back();
      break;
    case EventKind::Rule:
      if (up && (holds_inline_only(*up) || holds_lines_only(*up) || holds_elements_only(*up))) {
        fail("a Rule inside an element that cannot hold one", count_);
      }
      break;
    case EventKind::Html:
      if (up != TagKind::HtmlBlock) {
        fail("an Html event outside an HtmlBlock", count_);
      }
      break;
    case EventKind::TaskListMarker:
      // Right inside the Item in a tight list, inside its first Paragraph in
      // a loose one.
      if (up != TagKind::Item && !(up == TagKind::Paragraph && open_.size() >= 2 &&
                                   open_[open_.size() - 2].kind() == TagKind::Item)) {
        fail("a TaskListMarker outside an Item", count_);
      }
      break;
    case EventKind::Text:
      // Code blocks and metadata hold their lines as Text.
      if (!holds_inline(up) && up != TagKind::CodeBlock && up != TagKind::MetadataBlock) {
        fail("a Text event where no text can be", count_);
      }
      break;
    default: // the other inline events
      if (!holds_inline(up)) {
        fail("an inline event outside inline content", count_);
      }
      break;
    }
  }

  void check_start(const Tag &tag, std::optional<TagKind> up) const {
    if (up && holds_lines_only(*up)) {
      fail("an element inside a code block, an HTML block or metadata", count_);
    }
    if (up && holds_inline_only(*up) && !is_inline(tag.kind())) {
      fail("a block element inside inline content", count_);
    }
    if (is_inline(tag.kind()) && !holds_inline(up)) {
      fail("an inline element outside inline content", count_);
    }
    if (!parent_fits(tag.kind(), up)) {
      fail("an element inside a parent of the wrong kind", count_);
    }
    if (tag.kind() == TagKind::MetadataBlock && count_ != 0) {
      fail("a MetadataBlock that is not the first event", count_);
    }
    if (tag.kind() == TagKind::Heading && (tag.level() < 1 || tag.level() > 6)) {
      fail("a Heading level outside 1 to 6", count_);
    }
  }

  markdown::Parser &parser_;
  std::vector<Tag> open_;
  std::size_t containers_ = 0;
  std::size_t count_ = 0;
  unsigned checksum_ = 0;
  bool ended_ = false;
};

} // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const markdown::Options options = options_for(data[0]);
  const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);

  const std::string direct = markdown::to_html(text, options);

  markdown::Parser parser(text, options);
  CheckedSource checked(parser);
  std::string html;
  markdown::push_html(html, checked);
  checked.finish();

  // Two parsers over one text must agree: a difference means state that
  // leaks between documents or a read of uninitialised memory.
  if (html != direct) {
    static_cast<void>(
        std::fprintf(stderr, "fuzz_markdown: two parses of the same text gave different HTML\n"));
    std::abort();
  }
  return 0;
}
