// The block pass: reads the document line by line and builds the tree of
// containers (block quotes, lists, items) and leaves (paragraphs, headings,
// code, HTML, rules). Each line first continues the open containers it can,
// then may open new blocks, and what remains is added to the deepest block.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "document.hpp"
#include "limits.hpp"
#include "markdown/parser.hpp"
#include "references.hpp"
#include "scan.hpp"
#include "scanners.hpp"
#include "tables.hpp"

namespace markdown::detail {
namespace {

constexpr int TAB_STOP = 4;
constexpr int CODE_INDENT = 4;

// Where a line of a paragraph or heading starts once its indentation is
// dropped.
std::uint32_t stripped_begin(std::string_view source, const Line &line) {
  std::uint32_t begin = line.begin;
  while (begin < line.end && is_space_or_tab(source[begin])) {
    ++begin;
  }
  return begin;
}

bool accepts_lines(BlockKind kind) {
  return kind == BlockKind::Paragraph || kind == BlockKind::Heading ||
         kind == BlockKind::CodeBlock || kind == BlockKind::HtmlBlock || kind == BlockKind::Table;
}

bool can_contain(BlockKind parent, BlockKind child) {
  switch (parent) {
  case BlockKind::Document:
  case BlockKind::BlockQuote:
  case BlockKind::Item:
  case BlockKind::FootnoteDefinition:
  case BlockKind::Definition:
    return child != BlockKind::Item && child != BlockKind::DefinitionTitle &&
           child != BlockKind::Definition;
  case BlockKind::List:
    return child == BlockKind::Item;
  case BlockKind::DefinitionList:
    return child == BlockKind::DefinitionTitle || child == BlockKind::Definition;
  default:
    return false;
  }
}

// The HTML block type of a comment block ("%%" to "%%"), after the seven of
// HTML.
constexpr std::uint8_t COMMENT_BLOCK = 8;

// The first characters of every block start but indented code.
constexpr std::array<bool, 256> BLOCK_START_CHARACTERS = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view(">#`~<=-*_+0123456789[|:%")) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

bool may_start_block(char c) {
  return BLOCK_START_CHARACTERS[static_cast<unsigned char>(c)];
}

// Whether a block could open at `at`, the first non-space byte of a line
// indented less than code that would else go on with a paragraph, a byte that
// may start a block: a closer look at the first bytes, as a line often opens
// with a link, a code span, emphasis or a number, which open nothing. True
// when in doubt.
[[gnu::noinline]] bool may_interrupt_paragraph_at(std::string_view line, std::size_t at) {
  const auto byte = [line](std::size_t i) { return i < line.size() ? line[i] : '\0'; };
  const auto is_word_byte = [](char c) {
    return is_ascii_alnum(c) || static_cast<unsigned char>(c) >= 0x80;
  };
  const char c = line[at];
  std::size_t end = at + 1;
  switch (c) {
  case '[': // only a footnote definition
    return byte(at + 1) == '^';
  case '<': // only an HTML block that may interrupt a paragraph
    return html_block_start(line, at, false) != 0;
  case '`':
  case '~': // a fence of three
    return byte(at + 1) == c && byte(at + 2) == c;
  case '#': // one to six, then white space or nothing
    while (end - at < 7 && byte(end) == '#') {
      ++end;
    }
    return byte(end) == ' ' || byte(end) == '\t' || byte(end) == '\0';
  case '*':
  case '_':
  case '-':
  case '+': // markers, rules, underlines and delimiter rows: none goes on with a word
    while (byte(end) == c) {
      ++end;
    }
    return !is_word_byte(byte(end));
  default:
    break;
  }
  if (is_ascii_digit(c)) { // only a numbered item
    while (end - at < 10 && is_ascii_digit(byte(end))) {
      ++end;
    }
    return byte(end) == '.' || byte(end) == ')';
  }
  return true;
}

// The same for any first byte, looked up inline: most lines open with a
// letter, which needs no call.
bool may_interrupt_paragraph(std::string_view line, std::size_t at) {
  return may_start_block(line[at]) && may_interrupt_paragraph_at(line, at);
}

struct ListMarker {
  bool ordered = false;
  char marker = 0;
  std::uint64_t start = 1;
  std::size_t length = 0; // bytes of the marker itself
};

class BlockParser {
public:
  // Reads from the start, or with `definitions_only` for the link reference
  // definitions alone, from `from`: the start of a top-level block that its
  // line opened (there, a fresh reading gives the same blocks). Paragraphs
  // that cannot open with a definition are then not joined.
  explicit BlockParser(Document &document, std::size_t from = 0, bool definitions_only = false)
      : doc_(document), has_carriage_returns_(document.has_carriage_returns), at_(from),
        definitions_only_(definitions_only) {
    doc_.blocks.push_back(Block{});
    if (from == 0) {
      at_ = parse_metadata_block();
    }
  }

  // Reads up to `count` more lines; false once the whole text is read and
  // every block closed.
  bool read_lines(std::size_t count) {
    const std::string_view source = doc_.source;
    const char *const begin = source.data();
    for (; count > 0 && at_ < source.size(); --count) {
      const std::size_t end = line_end_from(begin, at_, source.size());
      process_line(static_cast<std::uint32_t>(at_), source.substr(at_, end - at_));
      at_ = end;
      if (at_ < source.size()) {
        at_ += (source[at_] == '\r' && at_ + 1 < source.size() && source[at_ + 1] == '\n') ? 2 : 1;
      }
    }
    if (at_ < source.size()) {
      return true;
    }
    while (tip_ != NO_BLOCK) {
      tip_ = finalize(tip_);
    }
    done_ = true;
    doc_.definitions_complete = true; // all of them have been read
    return false;
  }

  // Where the line from `at` ends. The line ends of 64 bytes are found at
  // once and kept as bits, so that the next few lines' ends are a shift and
  // a count away: a search per line stops after a line's length, which
  // varies, and so mispredicts at each line's end.
  std::size_t line_end_from(const char *begin, std::size_t at, std::size_t size) {
    for (;;) {
      if (at >= line_ends_at_ && at - line_ends_at_ < 64) {
        if (const std::uint64_t rest = line_ends_ >> (at - line_ends_at_); rest != 0) {
          return at + static_cast<std::size_t>(__builtin_ctzll(rest));
        }
        at = line_ends_at_ + 64;
      }
      const std::size_t window = at & ~std::size_t{63};
      if (size - window < 64) {
        break;
      }
      line_ends_at_ = window;
      line_ends_ = has_carriage_returns_ ? bytes_in_64<'\r', '\n'>(begin + window)
                                         : bytes_in_64<'\n'>(begin + window);
    }
    // With carriage returns, find_first_of would make a call for each byte
    // of the text.
    const char *const line_end = has_carriage_returns_
                                     ? find_byte_of<'\r', '\n'>(begin, begin + at, begin + size)
                                     : find_byte_of<'\n'>(begin, begin + at, begin + size);
    return static_cast<std::size_t>(line_end - begin);
  }

  [[nodiscard]] bool done() const { return done_; }
  [[nodiscard]] std::size_t position() const { return at_; }
  // An open paragraph is the tip: no other block holds definitions.
  [[nodiscard]] std::size_t definitions_known_to() const {
    if (tip_ != NO_BLOCK) {
      const Block &t = doc_.blocks[tip_];
      if (t.kind == BlockKind::Paragraph && t.open) {
        return t.line_start;
      }
    }
    return at_;
  }

private:
  Block &block(std::uint32_t index) { return doc_.blocks[index]; }

  BlockExtras &extras_of(Block &b) {
    if (b.extras == NO_BLOCK) {
      b.extras = static_cast<std::uint32_t>(doc_.extras.size());
      doc_.extras.push_back(BlockExtras{});
    }
    return doc_.extras[b.extras];
  }

  char peek() const { return offset_ < line_.size() ? line_[offset_] : '\0'; }
  char peek_at(std::size_t at) const { return at < line_.size() ? line_[at] : '\0'; }

  void find_first_nonspace() {
    // Called again and again at the same place of a line: once is enough.
    if (nonspace_known_) {
      return;
    }
    nonspace_known_ = true;
    std::size_t at = offset_;
    int column = column_;
    while (at < line_.size()) {
      if (line_[at] == ' ') {
        const std::size_t spaces = count_spaces(line_.data() + at, line_.data() + line_.size());
        at += spaces;
        column += static_cast<int>(spaces);
      } else if (line_[at] == '\t') {
        column += TAB_STOP - (column % TAB_STOP);
        ++at;
      } else {
        break;
      }
    }
    first_nonspace_ = at;
    first_nonspace_column_ = column;
    indent_ = column - column_;
    blank_ = at >= line_.size();
  }

  // Moves `count` bytes, or `count` columns when `columns` (a tab may then be
  // taken only in part).
  void advance_offset(int count, bool columns) {
    nonspace_known_ = false;
    // Without a tab in the way (nearly always), a byte is a column.
    if (!partially_consumed_tab_ && count > 0 &&
        static_cast<std::size_t>(count) <= line_.size() - offset_) {
      const char *const from = line_.data() + offset_;
      if (std::find(from, from + count, '\t') == from + count) {
        offset_ += static_cast<std::size_t>(count);
        column_ += count;
        return;
      }
    }
    while (count > 0 && offset_ < line_.size()) {
      if (line_[offset_] == '\t') {
        const int chars_to_tab = TAB_STOP - (column_ % TAB_STOP);
        if (columns) {
          partially_consumed_tab_ = chars_to_tab > count;
          const int advance = std::min(count, chars_to_tab);
          column_ += advance;
          offset_ += partially_consumed_tab_ ? 0 : 1;
          count -= advance;
        } else {
          partially_consumed_tab_ = false;
          column_ += chars_to_tab;
          offset_ += 1;
          count -= 1;
        }
      } else {
        partially_consumed_tab_ = false;
        ++offset_;
        ++column_;
        --count;
      }
    }
  }

  void advance_to(std::size_t position) {
    advance_offset(static_cast<int>(position - offset_), false);
  }

  std::uint32_t add_child(std::uint32_t parent, BlockKind kind) {
    // The document holds anything that reaches it.
    while (parent != 0 && !can_contain(block(parent).kind, kind)) {
      parent = finalize(parent);
    }
    const auto index = static_cast<std::uint32_t>(doc_.blocks.size());
    const auto depth = static_cast<std::uint16_t>(block(parent).depth + 1);
    // Made in its place, as a line is (see add_line).
    Block &child = doc_.blocks.emplace_back();
    child.kind = kind;
    child.parent = parent;
    child.depth = depth;
    child.start_line_number = line_number_;
    child.line_start = line_start_;
    Block &p = block(parent);
    if (p.last_child == NO_BLOCK) {
      p.first_child = index;
    } else {
      block(index).prev = p.last_child;
      block(p.last_child).next = index;
    }
    p.last_child = index;
    return index;
  }

  void add_line(std::uint32_t index) {
    Block &b = block(index);
    if (b.line_count == 0) {
      b.first_line = static_cast<std::uint32_t>(doc_.lines.size());
    }
    ++b.line_count;
    // Made in its place: built aside, it would be read back whole just after
    // its fields were stored one by one, which stalls.
    Line &line = doc_.lines.emplace_back();
    line.begin = line_start_ + static_cast<std::uint32_t>(offset_);
    line.end = line_start_ + static_cast<std::uint32_t>(line_.size());
    if (partially_consumed_tab_) {
      line.begin += 1;
      line.spaces = static_cast<std::uint8_t>(TAB_STOP - (column_ % TAB_STOP));
    }
  }

  // Closes a block and returns its parent.
  std::uint32_t finalize(std::uint32_t index) {
    Block &b = block(index);
    b.open = false;
    switch (b.kind) {
    case BlockKind::Paragraph:
      finalize_paragraph(index);
      break;
    case BlockKind::Heading:
      finalize_heading(index);
      break;
    case BlockKind::CodeBlock:
      if (!b.fenced) {
        // Blank lines at the end of indented code are not part of it.
        while (b.line_count > 0) {
          const Line &last = doc_.lines[b.first_line + b.line_count - 1];
          if (!rest_is_blank(doc_.source.substr(last.begin, last.end - last.begin), 0)) {
            break;
          }
          --b.line_count;
        }
      }
      break;
    case BlockKind::List:
      finalize_list(index);
      break;
    case BlockKind::Definition:
      // Loose when a blank line stands before its marker (set when it opened)
      // or between two of its blocks; blank lines between entries do not count.
      for (std::uint32_t sub = b.first_child; sub != NO_BLOCK && b.tight; sub = block(sub).next) {
        if (block(sub).next != NO_BLOCK && ends_with_blank_line(sub)) {
          block(index).tight = false;
        }
      }
      break;
    default:
      break;
    }
    return block(index).parent;
  }

  void finalize_paragraph(std::uint32_t index) {
    Block &b = block(index);
    if (definitions_only_ && b.line_count > 0 && !starts_with_bracket(doc_.lines[b.first_line])) {
      // No definition, no task or alert marker: nothing of it is needed.
      return;
    }
    if (b.definitions_length == 0 && b.line_count > 0 &&
        !starts_with_bracket(doc_.lines[b.first_line])) {
      // Nothing to take from its start, so nothing to join for now.
      b.content = stretch_of(b);
      b.joined = !lines_side_by_side(b);
      b.removed = b.content.empty() && b.task == 0;
      if (doc_.options.has(Options::BlockIds) && may_end_in_block_id(b.content)) {
        take_block_id(index);
      }
      return;
    }
    std::string_view content = content_after_definitions(b);
    if (!content.empty() && content.front() == '[') { // as every definition starts
      content.remove_prefix(parse_link_definitions(doc_, content, is_joined(content)));
    }
    const std::uint32_t parent = b.parent;
    if (parent != NO_BLOCK && block(parent).first_child == index) {
      if (is_first_of_alert_quote(index)) {
        content = take_alert_marker(block(parent), content);
      } else if (block(parent).kind == BlockKind::Item && doc_.options.has(Options::TaskLists)) {
        content = take_task_marker(block(index), content);
      }
    }
    set_content(block(index), content);
    block(index).removed = content.empty() && block(index).task == 0;
    if (doc_.options.has(Options::BlockIds) && may_end_in_block_id(block(index).content)) {
      take_block_id(index);
    }
  }

  bool starts_with_bracket(const Line &line) const {
    std::uint32_t at = line.begin;
    while (at < line.end && is_space_or_tab(doc_.source[at])) {
      ++at;
    }
    return at < line.end && doc_.source[at] == '[';
  }

  bool is_first_of_alert_quote(std::uint32_t index) {
    const std::uint32_t parent = block(index).parent;
    return doc_.options.has(Options::Alerts) && parent != NO_BLOCK &&
           block(parent).kind == BlockKind::BlockQuote && block(parent).first_child == index;
  }

  // An open paragraph holding nothing but an alert marker: that line is no
  // content, so it cannot be a heading's text, a table head or a term.
  [[gnu::noinline]] bool is_only_alert_marker(std::uint32_t paragraph) {
    const Block &p = block(paragraph);
    if (p.kind != BlockKind::Paragraph || p.line_count != 1 ||
        !is_first_of_alert_quote(paragraph)) {
      return false;
    }
    const Line &line = doc_.lines[p.first_line];
    const std::string_view text = doc_.source.substr(line.begin, line.end - line.begin);
    return parse_alert_marker(text.substr(std::min(text.find_first_not_of(" \t"), text.size())))
        .has_value();
  }

  struct AlertMarker {
    AlertKind kind = AlertKind::None;
    Callout callout = Callout::None;
    std::string_view title;
  };

  // "[!type]", "+" or "-", a title: the whole of `line`, or nothing.
  [[gnu::noinline]] static std::optional<AlertMarker> parse_alert_marker(std::string_view line) {
    static constexpr std::pair<std::string_view, AlertKind> TYPES[] = {
        {"note", AlertKind::Note},
        {"abstract", AlertKind::Abstract},
        {"summary", AlertKind::Abstract},
        {"tldr", AlertKind::Abstract},
        {"info", AlertKind::Info},
        {"todo", AlertKind::Todo},
        {"tip", AlertKind::Tip},
        {"hint", AlertKind::Tip},
        {"important", AlertKind::Important},
        {"success", AlertKind::Success},
        {"check", AlertKind::Success},
        {"done", AlertKind::Success},
        {"question", AlertKind::Question},
        {"help", AlertKind::Question},
        {"faq", AlertKind::Question},
        {"warning", AlertKind::Warning},
        {"attention", AlertKind::Warning},
        {"caution", AlertKind::Caution},
        {"failure", AlertKind::Failure},
        {"fail", AlertKind::Failure},
        {"missing", AlertKind::Failure},
        {"danger", AlertKind::Danger},
        {"error", AlertKind::Danger},
        {"bug", AlertKind::Bug},
        {"example", AlertKind::Example},
        {"quote", AlertKind::Quote},
        {"cite", AlertKind::Quote}};
    if (!line.starts_with("[!")) {
      return std::nullopt;
    }
    std::size_t end = 2;
    std::string type;
    while (end < line.size() && end - 2 < MAX_CALLOUT_TYPE &&
           (is_ascii_alnum(line[end]) || line[end] == '-' || line[end] == '_')) {
      const char c = line[end++];
      type.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
    }
    if (type.empty() || end >= line.size() || line[end] != ']') {
      return std::nullopt;
    }
    AlertMarker marker;
    std::string_view rest = line.substr(end + 1);
    if (rest.starts_with('+') || rest.starts_with('-')) {
      marker.callout = rest.front() == '+' ? Callout::Open : Callout::Folded;
      rest.remove_prefix(1);
    }
    if (!rest.empty() && !is_space_or_tab(rest.front())) {
      return std::nullopt;
    }
    while (!rest.empty() && is_space_or_tab(rest.front())) {
      rest.remove_prefix(1);
    }
    while (!rest.empty() && is_space_or_tab(rest.back())) {
      rest.remove_suffix(1);
    }
    marker.title = rest;
    marker.kind = AlertKind::Note; // an unknown type shows as a note
    for (const auto &[name, kind] : TYPES) {
      if (name == type) {
        marker.kind = kind;
      }
    }
    const bool github = type == "note" || type == "tip" || type == "important" ||
                        type == "warning" || type == "caution";
    if (marker.callout == Callout::None && (!github || !rest.empty())) {
      marker.callout = Callout::Fixed;
    }
    return marker;
  }

  // The alert marker on the first line of a block quote: the quote takes
  // its kind, and the line leaves the content.
  std::string_view take_alert_marker(Block &quote, std::string_view content) {
    const std::size_t line_end = std::min(content.find('\n'), content.size());
    const std::optional<AlertMarker> marker = parse_alert_marker(content.substr(0, line_end));
    if (!marker) {
      return content;
    }
    quote.alert = marker->kind;
    if (marker->callout != Callout::None) {
      extras_of(quote).callout = marker->callout;
      extras_of(quote).callout_title = kept(marker->title);
    }
    std::string_view rest = content.substr(std::min(line_end + 1, content.size()));
    while (!rest.empty() && is_space_or_tab(rest.front())) {
      rest.remove_prefix(1); // the next line's indentation
    }
    return rest;
  }

  // Most paragraphs end in punctuation or a word, which no block id does.
  static bool may_end_in_block_id(std::string_view content) {
    return !content.empty() && (is_ascii_alnum(content.back()) || content.back() == '-') &&
           caret_before_last_word(content);
  }

  // Whether a '^' may stand before the letters, digits and '-' ending
  // `content`: those at the end of its last sixteen bytes are passed at
  // once, where take_block_id's look back one byte at a time missed the
  // word's start at each paragraph ending in one. Not inlined: the block
  // pass's hot loop keeps its shape.
  [[gnu::noinline]] static bool caret_before_last_word(std::string_view content) {
#if defined(__SSE2__)
    if (content.size() >= 16) {
      const char *const last16 = content.data() + content.size() - 16;
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(last16));
      const __m128i lower = _mm_or_si128(chunk, _mm_set1_epi8(0x20)); // letters as small
      const __m128i of_id = _mm_or_si128(
          _mm_or_si128(bytes_in_range(chunk, '0', '9'), bytes_in_range(lower, 'a', 'z')),
          _mm_cmpeq_epi8(chunk, _mm_set1_epi8('-')));
      const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(of_id)) & 0xFFFFU;
      // All of the sixteen may be of a long id: take_block_id looks further.
      return others == 0 || last16[31 - __builtin_clz(others)] == '^';
    }
#else
    static_cast<void>(content);
#endif
    return true;
  }

  // The start condition of an HTML block (1 to 7) or a comment block that
  // opens the line, or 0; `outside_paragraph` when no paragraph is open.
  int raw_block_start(char first, bool outside_paragraph) const {
    if (first == '<') {
      return html_block_start(line_, first_nonspace_, outside_paragraph);
    }
    const bool comment = first == '%' && outside_paragraph && doc_.options.has(Options::Comments) &&
                         opens_comment_block();
    return comment ? COMMENT_BLOCK : 0;
  }

  // Whether the line opens a comment block: "%%", and no text after a
  // closing "%%" on the same line (that is a paragraph's inline comment).
  [[gnu::noinline]] bool opens_comment_block() const {
    const std::string_view rest = line_.substr(first_nonspace_);
    if (!rest.starts_with("%%")) {
      return false;
    }
    const std::size_t close = rest.find("%%", 2);
    return close == std::string_view::npos || rest_is_blank(rest, close + 2);
  }

  // Whether the line just added to a comment block holds its closing "%%";
  // the opening one of its first line does not count.
  [[gnu::noinline]] bool ends_comment_block(std::uint32_t comment) {
    const std::size_t from = block(comment).line_count == 1 ? first_nonspace_ + 2 : 0;
    return line_.find("%%", std::min(from, line_.size())) != std::string_view::npos;
  }

  // "^id" ending a paragraph's text: the paragraph, or the block quote
  // before a paragraph of nothing else, takes the id, and the text ends
  // before it. The content is a view of the source.
  [[gnu::noinline]] void take_block_id(std::uint32_t index) {
    Block &b = block(index);
    const std::string_view content = b.content;
    if (content.empty() || b.line_count == 0) {
      return;
    }
    std::size_t start = content.size();
    while (start > 0 && (is_ascii_alnum(content[start - 1]) || content[start - 1] == '-')) {
      --start;
    }
    if (start == content.size() || start == 0 || content[start - 1] != '^') {
      return;
    }
    const std::size_t caret = start - 1;
    const std::string_view source = doc_.source;
    const auto first = static_cast<std::size_t>(content.data() - source.data());
    const Line &last = doc_.lines[b.first_line + b.line_count - 1];
    std::size_t end = first + caret; // where the text now ends, in the source
    if (end == stripped_begin(source, last)) {
      // Alone on its line: the text ends with the line before.
      end = b.line_count > 1 ? doc_.lines[b.first_line + b.line_count - 2].end : first;
    } else if (caret > 0 && !is_space_or_tab(content[caret - 1])) {
      return; // "a^b" is no id; a caret that opens the text, after a task's box, is one
    }
    end = std::max(end, first);
    while (end > first && is_space_or_tab(source[end - 1])) {
      --end;
    }
    const std::string_view id = content.substr(start);
    b.content = source.substr(first, end - first);
    if (b.content.empty() && b.prev != NO_BLOCK && block(b.prev).kind == BlockKind::BlockQuote) {
      extras_of(block(b.prev)).block_id = id;
      block(b.prev).has_block_id = true;
      block(index).removed = true;
      return;
    }
    extras_of(block(index)).block_id = id;
    block(index).has_block_id = true;
    block(index).removed = false;
    const std::uint32_t parent = block(index).parent;
    if (parent != NO_BLOCK && block(parent).kind == BlockKind::Item &&
        block(parent).first_child == index) {
      block(parent).has_block_id = true; // the item's, when the list is tight
    }
  }

  // "[ ]", "[x]" or "[X]" opening the first paragraph of an item, followed by
  // white space or alone.
  static std::string_view take_task_marker(Block &paragraph, std::string_view content) {
    if (content.size() < 3 || content[0] != '[' || content[2] != ']' ||
        (content.size() > 3 && !is_ascii_whitespace(content[3]))) {
      return content;
    }
    if (content[1] == ' ') {
      paragraph.task = 1;
    } else if (content[1] == 'x' || content[1] == 'X') {
      paragraph.task = 2;
    } else {
      return content;
    }
    content.remove_prefix(3);
    while (!content.empty() && is_ascii_whitespace(content.front())) {
      content.remove_prefix(1);
    }
    return content;
  }

  // Reads the link reference definitions at the start of an open paragraph;
  // returns whether any text remains.
  bool resolve_definitions(std::uint32_t index) {
    Block &b = block(index);
    const std::string_view joined = join_lines(b);
    const std::string_view content = skip_definitions(joined, b.definitions_length);
    const std::size_t consumed = parse_link_definitions(doc_, content, is_joined(content));
    b.definitions_length = static_cast<std::uint32_t>(
        static_cast<std::size_t>(content.data() - joined.data()) + consumed);
    return consumed < content.size();
  }

  void finalize_heading(std::uint32_t index) {
    Block &b = block(index);
    if (b.setext) {
      std::string_view content = kept(content_after_definitions(b));
      if (is_first_of_alert_quote(index)) {
        content = take_alert_marker(block(b.parent), content);
      }
      b.content = take_heading_attributes(block(index), content);
      return;
    }
    std::string_view content = kept(join_lines(b));
    // The closing sequence: trailing '#'s after a space, or the whole text.
    std::size_t end = content.size();
    while (end > 0 && content[end - 1] == '#') {
      --end;
    }
    if (end == 0) {
      content = {};
    } else if (end < content.size() && is_space_or_tab(content[end - 1])) {
      content = content.substr(0, end);
      while (!content.empty() && is_space_or_tab(content.back())) {
        content.remove_suffix(1);
      }
    }
    b.content = take_heading_attributes(b, content);
  }

  // A trailing "{#id .class key=value}" whose every word is one of those
  // three forms moves from the heading's text into its attributes.
  std::string_view take_heading_attributes(Block &heading, std::string_view content) {
    if (!doc_.options.has(Options::HeadingAttributes) || content.empty() || content.back() != '}') {
      return content;
    }
    const std::size_t open = content.rfind('{');
    if (open == std::string_view::npos || (open > 0 && content[open - 1] == '\\')) {
      return content; // "\{" is a brace of the text
    }
    const std::string_view inside = content.substr(open + 1, content.size() - open - 2);
    if (inside.find('}') != std::string_view::npos) {
      return content;
    }
    std::string_view id;
    std::vector<std::string_view> classes;
    std::vector<HeadingAttribute> attributes;
    std::size_t at = 0;
    while (at < inside.size()) {
      if (is_ascii_whitespace(inside[at])) {
        ++at;
        continue;
      }
      std::size_t end = at;
      while (end < inside.size() && !is_ascii_whitespace(inside[end])) {
        ++end;
      }
      const std::string_view word = inside.substr(at, end - at);
      const std::size_t equals = word.find('=');
      if (word.size() > 1 && word[0] == '#') {
        id = word.substr(1);
      } else if (word.size() > 1 && word[0] == '.') {
        classes.push_back(word.substr(1));
      } else if (equals != std::string_view::npos && equals > 0) {
        attributes.push_back({word.substr(0, equals), word.substr(equals + 1)});
      } else {
        return content;
      }
      at = end;
    }
    if (id.empty() && classes.empty() && attributes.empty()) {
      return content;
    }
    BlockExtras &extras = extras_of(heading);
    extras.heading_id = id;
    extras.classes = doc_.arena.store(classes);
    extras.attributes = doc_.arena.store(attributes);
    content = content.substr(0, open);
    while (!content.empty() && is_space_or_tab(content.back())) {
      content.remove_suffix(1);
    }
    return content;
  }

  // A "+++" or "---" block at the very start; returns where the body begins.
  std::size_t parse_metadata_block() {
    const std::string_view source = doc_.source;
    const auto line_at = [&](std::size_t at) {
      const std::size_t end = std::min(source.find('\n', at), source.size());
      std::string_view line = source.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
      }
      return std::pair{line, end};
    };
    // Trailing blanks on a fence are invisible in an editor: they change nothing.
    const auto fence = [](std::string_view line) {
      while (!line.empty() && is_space_or_tab(line.back())) {
        line.remove_suffix(1);
      }
      return line;
    };
    const auto [first_line, first_end] = line_at(0);
    const std::string_view first = fence(first_line);
    const bool pluses = first == "+++" && doc_.options.has(Options::MetadataPlusesBlock);
    const bool hyphens = first == "---" && doc_.options.has(Options::MetadataHyphensBlock);
    if ((!pluses && !hyphens) || first_end >= source.size()) {
      return 0;
    }
    std::vector<Line> lines;
    for (std::size_t at = first_end + 1; at < source.size();) {
      const auto [line, end] = line_at(at);
      const std::string_view closing = fence(line);
      if (pluses ? closing == "+++" : (closing == "---" || closing == "...")) {
        const auto index = static_cast<std::uint32_t>(doc_.blocks.size());
        Block metadata;
        metadata.kind = BlockKind::MetadataBlock;
        metadata.open = false;
        metadata.parent = 0;
        metadata.metadata = pluses ? MetadataBlockKind::Pluses : MetadataBlockKind::Hyphens;
        metadata.first_line = static_cast<std::uint32_t>(doc_.lines.size());
        metadata.line_count = static_cast<std::uint32_t>(lines.size());
        doc_.lines.append(lines);
        doc_.blocks.push_back(metadata);
        doc_.blocks[0].first_child = index;
        doc_.blocks[0].last_child = index;
        line_number_ = static_cast<std::uint32_t>(lines.size() + 2);
        return end < source.size() ? end + 1 : end;
      }
      lines.push_back(
          Line{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(at + line.size()), 0});
      at = end + 1;
    }
    return 0; // no closing fence: no metadata block
  }

  void finalize_list(std::uint32_t index) {
    Block &list = block(index);
    list.tight = true;
    for (std::uint32_t item = list.first_child; item != NO_BLOCK; item = block(item).next) {
      if (block(item).last_line_blank && block(item).next != NO_BLOCK) {
        list.tight = false;
        return;
      }
      for (std::uint32_t sub = block(item).first_child; sub != NO_BLOCK; sub = block(sub).next) {
        if ((block(item).next != NO_BLOCK || block(sub).next != NO_BLOCK) &&
            ends_with_blank_line(sub)) {
          list.tight = false;
          return;
        }
      }
    }
  }

  // Whether a blank line ends the block, or the last block of the lists,
  // items, definition lists and definitions it ends with: the line after a
  // blank one clears the marks of the open blocks above its container only.
  bool ends_with_blank_line(std::uint32_t index) {
    while (index != NO_BLOCK) {
      const Block &b = block(index);
      if (b.last_line_blank) {
        return true;
      }
      const bool descends = b.kind == BlockKind::List || b.kind == BlockKind::Item ||
                            b.kind == BlockKind::DefinitionList || b.kind == BlockKind::Definition;
      index = descends ? b.last_child : NO_BLOCK;
    }
    return false;
  }

  // The paragraph's text past the definitions read so far (which may have
  // ended where the text then ended, before the last line's trailing white
  // space and its line end).
  static std::string_view skip_definitions(std::string_view joined, std::size_t length) {
    joined.remove_prefix(std::min(length, joined.size()));
    if (length == 0) {
      return joined;
    }
    std::size_t at = 0;
    while (at < joined.size() && is_space_or_tab(joined[at])) {
      ++at;
    }
    if (at < joined.size() && joined[at] == '\n') {
      joined.remove_prefix(at + 1);
      while (!joined.empty() && is_space_or_tab(joined.front())) {
        joined.remove_prefix(1); // the next line's indentation
      }
    }
    return joined;
  }

  std::string_view content_after_definitions(const Block &b) {
    return skip_definitions(join_lines(b), b.definitions_length);
  }

  // The text of a paragraph or heading: its lines without their leading
  // white space, joined by line feeds, without final white space. A view of
  // the source when only a line feed and indentation separate the lines
  // there (the inline pass drops the indentation); else a copy in `joined_`,
  // valid up to the next join (see `kept`).
  std::string_view join_lines(const Block &b) {
    if (b.line_count == 0) {
      return {};
    }
    if (lines_side_by_side(b)) {
      return stretch_of(b);
    }
    const std::string_view source = doc_.source;
    joined_.clear();
    for (std::uint32_t i = 0; i < b.line_count; ++i) {
      if (i > 0) {
        joined_.push_back('\n');
      }
      const Line &line = doc_.lines[b.first_line + i];
      const std::uint32_t begin = stripped_begin(source, line);
      joined_.append(source.data() + begin, line.end - begin);
    }
    std::string_view content = joined_;
    while (!content.empty() && is_space_or_tab(content.back())) {
      content.remove_suffix(1);
    }
    return content;
  }

  // Whether only line feeds and indentation stand between the block's lines
  // in the source.
  [[nodiscard]] bool lines_side_by_side(const Block &b) const {
    const std::string_view source = doc_.source;
    for (std::uint32_t i = 1; i < b.line_count; ++i) {
      const Line &before = doc_.lines[b.first_line + i - 1];
      if (source[before.end] != '\n') {
        return false;
      }
      const std::uint32_t begin = stripped_begin(source, doc_.lines[b.first_line + i]);
      for (std::uint32_t at = before.end + 1; at < begin; ++at) {
        if (!is_space_or_tab(source[at])) {
          return false;
        }
      }
    }
    return true;
  }

  // The source from the first byte of the block's text to its last.
  [[nodiscard]] std::string_view stretch_of(const Block &b) const {
    const std::string_view source = doc_.source;
    const std::uint32_t begin = stripped_begin(source, doc_.lines[b.first_line]);
    std::uint32_t end = doc_.lines[b.first_line + b.line_count - 1].end;
    while (end > begin && is_space_or_tab(source[end - 1])) {
      --end;
    }
    return source.substr(begin, end - begin);
  }

  [[nodiscard]] bool is_joined(std::string_view text) const {
    return !text.empty() && std::less_equal<>()(joined_.data(), text.data()) &&
           std::less<>()(text.data(), joined_.data() + joined_.size());
  }

  // A text that must outlive the next join.
  std::string_view kept(std::string_view text) {
    return is_joined(text) ? doc_.arena.store(text) : text;
  }

  // A paragraph's content, which is the end of its lines joined, as the
  // paragraph keeps it: when they had to be joined, the stretch of the
  // source from its first byte to its last, joined again as it is handed out
  // (see `joined_content`). The joined copy would otherwise be kept until
  // the end, in fresh memory, for a note made of quotes nearly the whole note.
  void set_content(Block &paragraph, std::string_view content) {
    paragraph.joined = is_joined(content);
    if (!paragraph.joined) {
      paragraph.content = content;
      return;
    }
    const std::string_view source = doc_.source;
    auto offset = static_cast<std::size_t>(content.data() - joined_.data());
    for (std::uint32_t i = 0; i < paragraph.line_count; ++i) {
      const Line &line = doc_.lines[paragraph.first_line + i];
      const std::uint32_t begin = stripped_begin(source, line);
      if (offset <= line.end - begin) {
        // It ends where the lines' text ends, as the join does.
        const std::string_view lines = stretch_of(paragraph);
        const std::size_t first = begin + offset;
        paragraph.content =
            source.substr(first, lines.data() + lines.size() - source.data() - first);
        return;
      }
      offset -= line.end - begin + 1; // and its line feed
    }
    paragraph.joined = false; // not reached: a join ends with its last line
    paragraph.content = doc_.arena.store(content);
  }

  std::optional<ListMarker> parse_list_marker(std::size_t at, bool interrupts_paragraph) {
    ListMarker marker;
    const char c = peek_at(at);
    std::size_t end = at;
    if (c == '*' || c == '+' || c == '-') {
      marker.marker = c;
      end = at + 1;
    } else if (is_ascii_digit(c)) {
      std::uint64_t start = 0;
      while (end < line_.size() && is_ascii_digit(line_[end]) && end - at < 9) {
        start = start * 10 + static_cast<std::uint64_t>(line_[end] - '0');
        ++end;
      }
      const char delimiter = peek_at(end);
      if (delimiter != '.' && delimiter != ')') {
        return std::nullopt;
      }
      if (interrupts_paragraph && start != 1) {
        return std::nullopt;
      }
      marker.ordered = true;
      marker.marker = delimiter;
      marker.start = start;
      end += 1;
    } else {
      return std::nullopt;
    }
    if (end < line_.size() && !is_space_or_tab(line_[end])) {
      return std::nullopt;
    }
    if (interrupts_paragraph && rest_is_blank(line_, end)) {
      return std::nullopt;
    }
    marker.length = end - at;
    return marker;
  }

  // Takes the spaces after a list or definition marker that belong to it and
  // returns their width: all of them, or one when the content would be five
  // columns in or more (it is code then) or when nothing follows.
  int take_spaces_after_marker() {
    const std::size_t saved_offset = offset_;
    const int saved_column = column_;
    const bool saved_tab = partially_consumed_tab_;
    while (column_ - saved_column <= 5 && is_space_or_tab(peek())) {
      advance_offset(1, true);
    }
    const int spaces = column_ - saved_column;
    if (spaces >= 1 && spaces < 5 && offset_ < line_.size()) {
      return spaces;
    }
    offset_ = saved_offset;
    column_ = saved_column;
    nonspace_known_ = false;
    partially_consumed_tab_ = saved_tab;
    if (spaces > 0) {
      advance_offset(1, true);
    }
    return 1;
  }

  // The length of a "[^label]:" opening this line, or 0. Definitions do not
  // nest.
  std::size_t footnote_definition_start(std::uint32_t container) {
    if (!doc_.options.has(Options::Footnotes) || peek_at(first_nonspace_) != '[') {
      return 0;
    }
    const std::size_t length = footnote_label_length(line_.substr(first_nonspace_));
    if (length == 0 || peek_at(first_nonspace_ + length) != ':') {
      return 0;
    }
    for (std::uint32_t up = container; up != NO_BLOCK; up = block(up).parent) {
      if (block(up).kind == BlockKind::FootnoteDefinition) {
        return 0;
      }
    }
    return length;
  }

  // The definition list that a ": definition" line in `container` belongs
  // to: the open list itself, or a list made of (or continued with) the last
  // line of the paragraph above as its title, which a blank line may
  // separate from it. NO_BLOCK when there is none.
  std::uint32_t definition_list_for(std::uint32_t container) {
    if (block(container).kind == BlockKind::DefinitionList) {
      return container;
    }
    std::uint32_t paragraph = container;
    if (block(container).kind != BlockKind::Paragraph) {
      paragraph = block(container).last_child;
      if (!previous_line_blank_ || paragraph == NO_BLOCK ||
          block(paragraph).kind != BlockKind::Paragraph || block(paragraph).removed ||
          is_only_alert_marker(paragraph)) {
        return NO_BLOCK;
      }
    }
    const std::uint32_t title = split_last_line(paragraph, BlockKind::DefinitionTitle);
    Block &t = block(title);
    t.open = false; // a title is one line, read at once
    t.content = kept(join_lines(t));
    const std::uint32_t before = t.prev;
    const std::uint32_t parent = t.parent;
    if (before != NO_BLOCK && block(before).kind == BlockKind::DefinitionList) {
      // Continue the list just above: the title moves into it.
      block(parent).last_child = before;
      block(before).next = NO_BLOCK;
      Block &list = block(before);
      list.open = true;
      list.last_line_blank = false;
      t.parent = before;
      t.prev = list.last_child;
      block(list.last_child).next = title;
      list.last_child = title;
      return before;
    }
    const std::uint32_t list = add_child(parent, BlockKind::DefinitionList);
    // The list takes the title's place, the title goes in the list.
    Block &l = block(list);
    Block &moved = block(title);
    l.prev = moved.prev;
    if (moved.prev != NO_BLOCK) {
      block(moved.prev).next = list;
    } else {
      block(parent).first_child = list;
    }
    moved.prev = NO_BLOCK;
    moved.next = NO_BLOCK;
    moved.parent = list;
    l.first_child = title;
    l.last_child = title;
    return list;
  }

  // Makes the last line of a paragraph a block of its own of `kind`, after
  // what remains of the paragraph (closed); returns that block. A paragraph of
  // one line becomes the block itself.
  std::uint32_t split_last_line(std::uint32_t paragraph, BlockKind kind) {
    if (block(paragraph).line_count == 1) {
      block(paragraph).kind = kind;
      return paragraph;
    }
    const std::uint32_t last_line = block(paragraph).first_line + block(paragraph).line_count - 1;
    block(paragraph).line_count -= 1;
    const std::uint32_t parent = finalize(paragraph);
    const std::uint32_t split = add_child(parent, BlockKind::Paragraph);
    block(split).kind = kind; // a title goes into its list later
    block(split).first_line = last_line;
    block(split).line_count = 1;
    return split;
  }

  // A delimiter row under a paragraph whose last line has as many cells: the
  // line becomes the head of a table, which is returned. The paragraph is
  // `container`.
  std::uint32_t start_table(std::uint32_t container) {
    std::vector<Alignment> alignments;
    if (!parse_delimiter_row(line_.substr(first_nonspace_), alignments)) {
      return NO_BLOCK;
    }
    const Block &p = block(container);
    const Line &last = doc_.lines[p.first_line + p.line_count - 1];
    const std::string_view head = doc_.source.substr(last.begin, last.end - last.begin);
    if (count_table_cells(head) != alignments.size()) {
      return NO_BLOCK;
    }
    const std::uint32_t table = split_last_line(container, BlockKind::Table);
    extras_of(block(table)).alignments = doc_.arena.store(alignments);
    return table;
  }

  // Continues the open blocks with this line; returns the last one matched,
  // or NO_BLOCK when the line closed a code fence and is used up.
  std::uint32_t match_open_blocks(bool &all_matched) {
    std::uint32_t container = 0;
    all_matched = true;
    for (;;) {
      const std::uint32_t child = block(container).last_child;
      if (child == NO_BLOCK || !block(child).open) {
        break;
      }
      container = child;
      find_first_nonspace();
      Block &b = block(container);
      bool matched = false;
      switch (b.kind) {
      case BlockKind::BlockQuote:
        matched = indent_ <= 3 && peek_at(first_nonspace_) == '>';
        if (matched) {
          advance_offset(indent_ + 1, true);
          if (is_space_or_tab(peek())) {
            advance_offset(1, true);
          }
        }
        break;
      case BlockKind::Item:
      case BlockKind::Definition:
        // A white-space line is blank whatever its width, and an item opens
        // with one blank line at most.
        if (blank_) {
          matched = b.first_child != NO_BLOCK;
          if (matched) {
            advance_to(first_nonspace_);
          }
        } else if (indent_ >= b.marker_offset + b.padding) {
          advance_offset(b.marker_offset + b.padding, true);
          matched = true;
        }
        break;
      case BlockKind::CodeBlock:
        if (b.fenced) {
          if (indent_ <= 3 && is_closing_fence(line_, first_nonspace_, b.fence_char,
                                               static_cast<std::size_t>(b.fence_length))) {
            tip_ = finalize(container);
            return NO_BLOCK;
          }
          for (int i = b.fence_offset; i > 0 && is_space_or_tab(peek()); --i) {
            advance_offset(1, true);
          }
          matched = true;
        } else if (indent_ >= CODE_INDENT) {
          advance_offset(CODE_INDENT, true);
          matched = true;
        } else if (blank_) {
          advance_to(first_nonspace_);
          matched = true;
        }
        break;
      case BlockKind::HtmlBlock:
        matched = !(b.html_type >= 6 && b.html_type <= 7 && blank_);
        break;
      case BlockKind::Paragraph:
        matched = !blank_;
        break;
      case BlockKind::List: // its items decide
      case BlockKind::DefinitionList:
        matched = true;
        break;
      case BlockKind::Table:
        matched = !blank_;
        break;
      case BlockKind::FootnoteDefinition:
        // Its body may start after a blank line, indented like the rest.
        if (blank_) {
          advance_to(first_nonspace_);
          matched = true;
        } else if (indent_ >= CODE_INDENT) {
          advance_offset(CODE_INDENT, true);
          matched = true;
        }
        break;
      default: // headings and rules hold one line only
        break;
      }
      if (!matched) {
        all_matched = false;
        return b.parent;
      }
    }
    return container;
  }

  // Opens the blocks that start on this line inside `container`.
  std::uint32_t open_new_blocks(std::uint32_t container, bool all_matched, bool &line_used) {
    bool maybe_lazy = block(tip_).kind == BlockKind::Paragraph;
    // The line may continue that paragraph lazily: what cannot interrupt a
    // paragraph cannot start here either, until a container opens, which
    // closes the paragraph.
    bool lazy = maybe_lazy && !all_matched;
    while (block(container).kind != BlockKind::CodeBlock &&
           block(container).kind != BlockKind::HtmlBlock) {
      find_first_nonspace();
      const bool indented = indent_ >= CODE_INDENT;
      const BlockKind kind = block(container).kind;
      const bool room = block(container).depth < MAX_NESTING;
      // Most lines start with a letter: nothing but a paragraph can start there.
      const char first = peek_at(first_nonspace_);
      if (!indented && !may_start_block(first)) {
        break;
      }
      // Each start below is looked for only after a character it may begin
      // with, which spares most lines most of the calls.
      int level = 0;
      int html_type = 0;
      std::size_t fence_length = 0;
      std::size_t footnote_length = 0;
      std::uint32_t definition_list = NO_BLOCK;
      std::uint32_t table = NO_BLOCK;
      std::optional<ListMarker> marker;
      if (!indented && room && peek_at(first_nonspace_) == '>') {
        advance_offset(static_cast<int>(first_nonspace_ + 1 - offset_), false);
        if (is_space_or_tab(peek())) {
          advance_offset(1, true);
        }
        container = add_child(container, BlockKind::BlockQuote);
      } else if (!indented && room &&
                 (footnote_length = footnote_definition_start(container)) != 0) {
        const std::string_view label = line_.substr(first_nonspace_ + 2, footnote_length - 3);
        advance_to(first_nonspace_ + footnote_length + 1);
        while (is_space_or_tab(peek())) {
          advance_offset(1, true);
        }
        container = add_child(container, BlockKind::FootnoteDefinition);
        extras_of(block(container)).label = label;
      } else if (!indented && first == '#' &&
                 (level = atx_heading_level(line_, first_nonspace_)) != 0) {
        advance_to(first_nonspace_ + static_cast<std::size_t>(level));
        container = add_child(container, BlockKind::Heading);
        block(container).level = static_cast<std::uint8_t>(level);
      } else if (!indented && (first == '`' || first == '~') &&
                 (fence_length = opening_fence_length(line_, first_nonspace_)) != 0) {
        container = add_child(container, BlockKind::CodeBlock);
        Block &code = block(container);
        code.fenced = true;
        code.fence_char = line_[first_nonspace_];
        code.fence_length = static_cast<std::uint32_t>(fence_length);
        code.fence_offset = static_cast<std::uint8_t>(indent_); // columns, as lines are read
        std::string_view info = line_.substr(first_nonspace_ + fence_length);
        while (!info.empty() && is_space_or_tab(info.front())) {
          info.remove_prefix(1);
        }
        while (!info.empty() && is_space_or_tab(info.back())) {
          info.remove_suffix(1);
        }
        extras_of(code).info = resolve_escapes(doc_.arena, info);
        advance_to(line_.size());
        line_used = true;
      } else if (!indented &&
                 (html_type = raw_block_start(first, kind != BlockKind::Paragraph && !lazy)) != 0) {
        // A comment is read as an HTML block that ends at the line closing
        // it, and is never reported.
        container = add_child(container, BlockKind::HtmlBlock);
        block(container).html_type = static_cast<std::uint8_t>(html_type);
        block(container).removed = html_type == COMMENT_BLOCK;
      } else if (!indented && kind == BlockKind::Paragraph && (first == '=' || first == '-') &&
                 (level = setext_underline_level(line_, first_nonspace_)) != 0 &&
                 resolve_definitions(container) && !is_only_alert_marker(container)) {
        // Definitions and an alert marker are no text to underline.
        Block &heading = block(container);
        heading.kind = BlockKind::Heading;
        heading.setext = true;
        heading.level = static_cast<std::uint8_t>(level);
        advance_to(line_.size());
        line_used = true;
      } else if (!indented && kind == BlockKind::Paragraph && doc_.options.has(Options::Tables) &&
                 (first == '|' || first == ':' || first == '-') &&
                 !is_only_alert_marker(container) && (table = start_table(container)) != NO_BLOCK) {
        container = table;
        line_used = true;
      } else if (!indented && room && doc_.options.has(Options::DefinitionLists) &&
                 peek_at(first_nonspace_) == ':' && is_space_or_tab(peek_at(first_nonspace_ + 1)) &&
                 !is_only_alert_marker(container) &&
                 (definition_list = definition_list_for(container)) != NO_BLOCK) {
        const int marker_offset = indent_;
        advance_to(first_nonspace_ + 1);
        const int spaces = take_spaces_after_marker();
        container = add_child(definition_list, BlockKind::Definition);
        Block &definition = block(container);
        // Continuation lines are measured from the marker's column.
        definition.marker_offset = static_cast<std::int16_t>(marker_offset);
        definition.padding = static_cast<std::int16_t>(1 + spaces);
        definition.tight = !previous_line_blank_;
      } else if (!indented && (first == '*' || first == '-' || first == '_') &&
                 !(kind == BlockKind::Paragraph && !all_matched) &&
                 is_thematic_break(line_, first_nonspace_)) {
        container = add_child(container, BlockKind::ThematicBreak);
        advance_to(line_.size());
      } else if ((!indented || kind == BlockKind::List) && indent_ < CODE_INDENT && room &&
                 (marker = parse_list_marker(first_nonspace_, kind == BlockKind::Paragraph))) {
        advance_to(first_nonspace_ + marker->length);
        const int padding = static_cast<int>(marker->length) + take_spaces_after_marker();
        const bool continues_list = kind == BlockKind::List &&
                                    bool{block(container).ordered} == marker->ordered &&
                                    block(container).marker == marker->marker;
        if (!continues_list) {
          container = add_child(container, BlockKind::List);
          Block &list = block(container);
          list.ordered = marker->ordered;
          list.marker = marker->marker;
          list.start = static_cast<std::uint32_t>(marker->start);
        }
        container = add_child(container, BlockKind::Item);
        Block &item = block(container);
        item.marker_offset = static_cast<std::int16_t>(indent_);
        item.padding = static_cast<std::int16_t>(padding);
        item.ordered = marker->ordered;
        item.marker = marker->marker;
      } else if (indented && !maybe_lazy && !blank_) {
        advance_offset(CODE_INDENT, true);
        container = add_child(container, BlockKind::CodeBlock);
      } else {
        break;
      }
      if (accepts_lines(block(container).kind)) {
        break;
      }
      maybe_lazy = false;
      lazy = false;
    }
    return container;
  }

  // Adds the rest of the line to the paragraph at the tip when nothing could
  // open there (its first character, or its indentation, says so).
  [[gnu::always_inline]] bool add_continuation_line() {
    find_first_nonspace();
    if (blank_ || (indent_ < CODE_INDENT && may_interrupt_paragraph(line_, first_nonspace_))) {
      return false;
    }
    advance_to(first_nonspace_);
    add_line(tip_);
    return true;
  }

  // add_continuation_line once a paragraph's containers have taken their
  // part of the line; else the line is left as it was, to be matched whole.
  bool add_continuation_line_or_restart() {
    if (add_continuation_line()) {
      return true;
    }
    restart_line();
    return false;
  }

  // A line of a paragraph under `quotes` block quotes of the document, and
  // list items below them whose content starts at `column` after the quotes'
  // markers (-1: none), as process_line takes those of the document's own
  // paragraphs: added if each quote's marker opens it, it is indented enough
  // for every item, and nothing could open after that; else the line is left
  // as it was. Kept apart, so that those other lines are not slowed by it.
  [[gnu::noinline]] bool continues_quoted_paragraph(int quotes, int column) {
    for (int quote = 0; quote < quotes; ++quote) {
      find_first_nonspace();
      if (indent_ > 3 || peek_at(first_nonspace_) != '>') {
        restart_line();
        return false; // perhaps a lazy line: matched as any other
      }
      advance_offset(indent_ + 1, true);
      if (is_space_or_tab(peek())) {
        advance_offset(1, true);
      }
    }
    if (column > 0) {
      find_first_nonspace();
      if (first_nonspace_column_ - column_ < column) {
        restart_line();
        return false; // perhaps a lazy line, or a new item
      }
      advance_offset(column, true);
    }
    return add_continuation_line_or_restart();
  }

  // A line of a paragraph in list items (in nothing else), taken as above:
  // added if it is indented enough for every item and nothing could open
  // after that; else the line is left as it was. Each list matches any
  // line, and each item one indented past its content column: together, one
  // indented past `column`.
  [[gnu::noinline]] bool continues_item_paragraph(int column) {
    find_first_nonspace();
    if (first_nonspace_column_ < column) {
      return false; // perhaps a lazy line, or a new item
    }
    if (static_cast<int>(first_nonspace_) == first_nonspace_column_) {
      // Spaces alone: `column` of them are taken, the same first nonspace
      // stays.
      offset_ = static_cast<std::size_t>(column);
      column_ = column;
      indent_ = first_nonspace_column_ - column;
    } else {
      advance_offset(column, true);
    }
    return add_continuation_line_or_restart();
  }

  // A line that opens the next item of the list whose item holds the
  // paragraph at the tip (in nothing but lists and items, every item's
  // content ending at `column`): "- text" with the list's bullet, or "7. text"
  // with its delimiter, indented with spaces alone as far as the items around
  // the list need and less than its item does, one to four spaces after the
  // marker, then nothing that could open a block. Made as the matching below
  // makes it; any other line is left as it was.
  [[gnu::noinline]] bool opens_next_item(int column) {
    const std::uint32_t paragraph = tip_;
    const std::uint32_t item = block(paragraph).parent;
    const std::uint32_t list = block(item).parent;
    // Copied: the blocks made below may move the records.
    const bool ordered = block(list).ordered;
    const char marker = block(list).marker;
    const std::uint16_t depth = block(list).depth;
    const int outer = column - (block(item).marker_offset + block(item).padding);
    find_first_nonspace();
    const std::size_t at = first_nonspace_;
    const int marker_offset = first_nonspace_column_ - outer;
    if (static_cast<int>(at) != first_nonspace_column_ || marker_offset < 0 ||
        marker_offset >= CODE_INDENT || first_nonspace_column_ >= column || depth >= MAX_NESTING) {
      return false;
    }
    // Inside the list, as the matching reads it: no paragraph to interrupt.
    const std::optional<ListMarker> parsed = parse_list_marker(at, false);
    if (!parsed || parsed->ordered != ordered || parsed->marker != marker) {
      return false;
    }
    const std::size_t end = at + parsed->length; // after the marker
    std::size_t spaces = 0;
    while (peek_at(end + spaces) == ' ') {
      ++spaces;
    }
    const char next = peek_at(end + spaces);
    // What may interrupt a paragraph may open here, and so may any HTML block.
    if (spaces == 0 || spaces > 4 || next == '\0' || next == '\t' || next == '<' ||
        may_interrupt_paragraph(line_, end + spaces)) {
      return false;
    }
    while (tip_ != list) {
      tip_ = finalize(tip_);
    }
    advance_to(end + spaces);
    const std::uint32_t opened = add_child(list, BlockKind::Item);
    Block &i = block(opened);
    i.marker_offset = static_cast<std::int16_t>(marker_offset);
    i.padding = static_cast<std::int16_t>(end - at + spaces);
    i.ordered = ordered;
    i.marker = marker;
    const int content_column = outer + marker_offset + i.padding;
    tip_ = add_child(opened, BlockKind::Paragraph);
    block(tip_).item_content_column = static_cast<std::int16_t>(content_column);
    add_line(tip_);
    return true;
  }

  // A line inside the fenced code block at the tip, a child of the
  // document: it closes the block or is added to it, without the fence's
  // indentation.
  void continues_fenced_code() {
    find_first_nonspace();
    Block &code = block(tip_);
    // A line of code seldom opens with the fence's character: no call then.
    if (indent_ <= 3 && peek_at(first_nonspace_) == code.fence_char &&
        is_closing_fence(line_, first_nonspace_, code.fence_char,
                         static_cast<std::size_t>(code.fence_length))) {
      tip_ = finalize(tip_);
      return;
    }
    line_blank_ = blank_;
    if (blank_ || previous_line_blank_) {
      block(0).last_line_blank = false;
    }
    for (int i = code.fence_offset; i > 0 && is_space_or_tab(peek()); --i) {
      advance_offset(1, true);
    }
    add_line(tip_);
  }

  // A line inside the HTML block at the tip, a child of the document, that
  // does not end it before the line (a blank one after a tag or an element
  // of HTML's blocks does): it is added, and may end the block. Else false.
  bool continues_html_block() {
    find_first_nonspace();
    const int type = block(tip_).html_type;
    if (blank_ && type >= 6 && type <= 7) {
      return false;
    }
    line_blank_ = blank_;
    block(tip_).last_line_blank = false; // those of the other types do not count
    if (blank_ || previous_line_blank_) {
      block(0).last_line_blank = false;
    }
    add_line(tip_);
    if ((type >= 1 && type <= 5 && ends_html_block(line_.substr(first_nonspace_), type)) ||
        (type == COMMENT_BLOCK && ends_comment_block(tip_))) {
      tip_ = finalize(tip_);
    }
    return true;
  }

  // A blank line after a paragraph in nothing but lists and items, after a
  // heading of the document itself, or with no block open: it closes the
  // leaf at the tip, which ends with a blank line, and so does the block
  // holding it, as the matching below makes it.
  void takes_blank_line() {
    const std::uint32_t container = tip_ == 0 ? 0 : finalize(tip_);
    if (const std::uint32_t last = block(container).last_child; last != NO_BLOCK) {
      block(last).last_line_blank = true;
    }
    block(container).last_line_blank = true;
    for (std::uint32_t up = block(container).parent; up != NO_BLOCK; up = block(up).parent) {
      block(up).last_line_blank = false;
    }
    line_blank_ = true;
    tip_ = container;
  }

  void restart_line() {
    offset_ = 0;
    column_ = 0;
    partially_consumed_tab_ = false;
    nonspace_known_ = false;
  }

  // Most lines go on with a paragraph of the document itself, of list
  // items, of quotes or of list items in quotes: one that nothing could
  // open (its first character, or its indentation, says so) needs none of
  // the matching of process_line, and nor do most lines of code, of HTML
  // and blank ones. Whether the line was taken so.
  [[gnu::always_inline]] bool takes_line_short_way() {
    if (const Block &t = block(tip_); t.kind == BlockKind::Paragraph && t.open) {
      // Read before anything is added: adding may move the records.
      const int column = t.item_content_column;
      const int quotes = t.quotes_above;
      const bool in_document = t.parent == 0;
      if (in_document  ? add_continuation_line()
          : quotes > 0 ? continues_quoted_paragraph(quotes, column)
          : column > 0 ? continues_item_paragraph(column) || opens_next_item(column)
                       : false) {
        return true;
      }
      // Each of those has looked for the line's first nonspace from its
      // start. Without quotes above, every container matches a blank line.
      if (blank_ && quotes == 0 && (in_document || column > 0)) {
        takes_blank_line();
        return true;
      }
    } else if (t.kind == BlockKind::CodeBlock && t.fenced && t.open && t.parent == 0) {
      // A line of fenced code of the document itself (a third of the lines
      // of some manuals), taken as the matching takes it.
      continues_fenced_code();
      return true;
    } else if (t.kind == BlockKind::HtmlBlock && t.open && t.parent == 0) {
      // Lines of HTML and comments of the document itself, as often.
      if (continues_html_block()) {
        return true;
      }
    } else if (tip_ == 0 || (t.kind == BlockKind::Heading && t.parent == 0)) {
      find_first_nonspace();
      if (blank_) {
        takes_blank_line();
        return true;
      }
    }
    return false;
  }

  void process_line(std::uint32_t line_start, std::string_view line) {
    line_start_ = line_start;
    line_ = line;
    offset_ = 0;
    column_ = 0;
    partially_consumed_tab_ = false;
    blank_ = false;
    nonspace_known_ = false;
    previous_line_blank_ = line_blank_;
    line_blank_ = false;
    ++line_number_;
    if (tip_ == NO_BLOCK) {
      tip_ = 0;
    }
    if (takes_line_short_way()) {
      return;
    }

    bool all_matched = true;
    const std::uint32_t last_matched = match_open_blocks(all_matched);
    if (last_matched == NO_BLOCK) {
      return;
    }
    bool line_used = false;
    std::uint32_t container = open_new_blocks(last_matched, all_matched, line_used);
    find_first_nonspace();
    line_blank_ = blank_;

    if (tip_ != last_matched && container == last_matched && !blank_ &&
        block(tip_).kind == BlockKind::Paragraph) {
      // A lazy continuation line of the open paragraph.
      add_line(tip_);
      return;
    }
    while (tip_ != last_matched) {
      tip_ = finalize(tip_);
    }
    if (blank_ && block(container).last_child != NO_BLOCK) {
      block(block(container).last_child).last_line_blank = true;
    }
    const Block &c = block(container);
    const bool last_line_blank =
        blank_ && c.kind != BlockKind::BlockQuote && c.kind != BlockKind::Heading &&
        c.kind != BlockKind::ThematicBreak && !(c.kind == BlockKind::CodeBlock && c.fenced) &&
        !(c.kind == BlockKind::HtmlBlock && (c.html_type <= 5 || c.html_type == COMMENT_BLOCK)) &&
        !(c.kind == BlockKind::Item && c.first_child == NO_BLOCK &&
          c.start_line_number == line_number_);
    block(container).last_line_blank = last_line_blank;
    // Only a blank line marks blocks, and the line after it clears the open
    // ones above its container: after two lines that are not blank, no open
    // block is marked (a definition list taken up again is cleared then).
    if (blank_ || previous_line_blank_) {
      for (std::uint32_t up = block(container).parent; up != NO_BLOCK; up = block(up).parent) {
        block(up).last_line_blank = false;
      }
    }

    const BlockKind kind = block(container).kind;
    if (kind == BlockKind::CodeBlock) {
      if (!line_used) {
        add_line(container);
      }
    } else if (kind == BlockKind::HtmlBlock) {
      add_line(container);
      const int type = block(container).html_type;
      if (type >= 1 && type <= 5 && ends_html_block(line_.substr(first_nonspace_), type)) {
        tip_ = finalize(container);
        return;
      }
      if (type == COMMENT_BLOCK && ends_comment_block(container)) {
        tip_ = finalize(container);
        return;
      }
    } else if (line_used || blank_) {
      // nothing left to add
    } else if (kind == BlockKind::Paragraph || kind == BlockKind::Heading ||
               kind == BlockKind::Table) {
      advance_to(first_nonspace_);
      add_line(container);
    } else {
      container = add_child(container, BlockKind::Paragraph);
      set_containers_above(container);
      advance_to(first_nonspace_);
      add_line(container);
    }
    tip_ = container;
  }

  // For the paragraph `paragraph`, made just now: when it lies in nothing
  // but lists and items, under nothing but block quotes, the column at which
  // the content of every item starts (after the quotes' markers) and the
  // number of quotes; else neither.
  void set_containers_above(std::uint32_t paragraph) {
    int column = 0;
    int quotes = 0;
    for (std::uint32_t up = block(paragraph).parent; up != 0; up = block(up).parent) {
      const Block &b = block(up);
      if (b.kind == BlockKind::BlockQuote) {
        ++quotes;
      } else if (quotes > 0 || (b.kind != BlockKind::Item && b.kind != BlockKind::List)) {
        return; // a list above a quote, or another container
      } else if (b.kind == BlockKind::Item) {
        column += b.marker_offset + b.padding;
      }
    }
    Block &p = block(paragraph);
    p.item_content_column = column == 0 ? std::int16_t{-1} : static_cast<std::int16_t>(column);
    static_assert(MAX_NESTING <= UINT8_MAX);
    p.quotes_above = static_cast<std::uint8_t>(quotes);
  }

  Document &doc_;
  const bool has_carriage_returns_;
  std::size_t at_ = 0; // where the next line starts
  bool definitions_only_ = false;
  bool done_ = false;
  std::string_view line_;
  std::uint32_t line_start_ = 0;
  std::uint32_t line_number_ = 0;
  std::size_t offset_ = 0;
  int column_ = 0;
  bool partially_consumed_tab_ = false;
  std::size_t first_nonspace_ = 0;
  // A flag, not the place it was found for: comparing a place loads two
  // fields as one, just after each was stored alone, and that stalls.
  bool nonspace_known_ = false;
  int first_nonspace_column_ = 0;
  int indent_ = 0;
  bool blank_ = false;
  bool line_blank_ = false;          // this line is blank inside its containers
  bool previous_line_blank_ = false; // and the line before was
  std::uint32_t tip_ = NO_BLOCK;
  std::string joined_; // the last lines joined apart from the source
  // The line ends among the 64 bytes from `line_ends_at_`, as bits.
  std::size_t line_ends_at_ = std::numeric_limits<std::size_t>::max();
  std::uint64_t line_ends_ = 0;
};

} // namespace

class BlockReader::Impl : public BlockParser {
public:
  using BlockParser::BlockParser;
};

BlockReader::BlockReader(Document &document) : impl_(std::make_unique<Impl>(document)) {}
BlockReader::~BlockReader() = default;

bool BlockReader::read_more() {
  return impl_->read_lines(BLOCK_PASS_LINES);
}

bool BlockReader::done() const {
  return impl_->done();
}

std::size_t BlockReader::position() const {
  return impl_->position();
}

std::size_t BlockReader::definitions_known_to() const {
  return impl_->definitions_known_to();
}

bool is_settled(const Document &document, std::uint32_t index, bool read_to_end) {
  if (read_to_end) {
    return true;
  }
  const Block &b = document.blocks[index];
  return !b.open && b.next != NO_BLOCK && document.blocks[b.next].next != NO_BLOCK;
}

void release_before(Document &document, std::uint32_t first_kept) {
  // Blocks are made in document order, a container before what it holds, so
  // no block of `first_kept` comes before it, but for the first term of a
  // definition list, made before the list. The lines of a block lie side by
  // side, and the blocks that hold lines get them in document order, so the
  // first of them below `first_kept` holds its lowest line. Extras are not
  // let go: a heading's come when it closes, which may be after those of the
  // block that closes it.
  auto &blocks = document.blocks;
  std::uint32_t lowest_block = first_kept;
  if (blocks[first_kept].kind == BlockKind::DefinitionList) {
    lowest_block = std::min(lowest_block, blocks[first_kept].first_child);
  }
  std::uint32_t lowest_line = UINT32_MAX;
  for (std::uint32_t at = first_kept; at != NO_BLOCK;) {
    const Block &b = blocks[at];
    if (b.line_count > 0) {
      lowest_line = b.first_line;
      break;
    }
    if (b.first_child != NO_BLOCK) {
      at = b.first_child;
      continue;
    }
    while (at != first_kept && blocks[at].next == NO_BLOCK) {
      at = blocks[at].parent;
    }
    at = at == first_kept ? NO_BLOCK : blocks[at].next;
  }
  blocks.release_below(lowest_block);
  if (lowest_line != UINT32_MAX) {
    // Without lines of its own, it says nothing of those after it.
    document.lines.release_below(lowest_line);
  }
}

std::string_view joined_content(const Document &document, const Block &paragraph, Arena &arena) {
  if (paragraph.content.empty()) {
    return paragraph.content; // an id took all of it: nothing to join, nor to allocate
  }
  const std::string_view source = document.source;
  const auto first = static_cast<std::size_t>(paragraph.content.data() - source.data());
  const std::size_t last = first + paragraph.content.size();
  const auto line = [&](std::uint32_t i) -> const Line & {
    return document.lines[paragraph.first_line + i];
  };
  // The lines of the stretch: lines of definitions or markers may come first.
  std::uint32_t from = 0;
  while (line(from).end < first) {
    ++from;
  }
  std::uint32_t to = from;
  std::size_t size = 0;
  for (std::size_t begin = first;; begin = stripped_begin(source, line(++to))) {
    size += std::min<std::size_t>(line(to).end, last) - begin;
    if (line(to).end >= last) {
      break;
    }
    ++size; // its line feed
  }
  char *const joined = arena.allocate_bytes(size);
  std::size_t at = 0;
  for (std::uint32_t i = from; i <= to; ++i) {
    const std::size_t begin = i == from ? first : stripped_begin(source, line(i));
    const std::size_t end = i == to ? last : line(i).end;
    std::memcpy(joined + at, source.data() + begin, end - begin);
    at += end - begin;
    if (i != to) {
      joined[at++] = '\n';
    }
  }
  return {joined, size};
}

struct DefinitionReader::State {
  Document scratch;
  std::optional<BlockParser> parser;
  std::uint32_t last_seen = NO_BLOCK;
};

DefinitionReader::DefinitionReader(Document &document)
    : document_(document), state_(std::make_unique<State>()) {
  Document &scratch = state_->scratch;
  scratch.source = document.source;
  scratch.options = document.options;
  scratch.has_carriage_returns = document.has_carriage_returns;
  state_->parser.emplace(scratch, document.unread_definitions_from, true);
}

DefinitionReader::~DefinitionReader() = default;

bool DefinitionReader::read_more() {
  State &state = *state_;
  Document &scratch = state.scratch;
  const bool more = state.parser->read_lines(DEFINITION_PASS_LINES);
  // Only the last two top-level blocks may still change: the others go.
  const std::uint32_t last = scratch.blocks[0].last_child;
  if (last != state.last_seen && last != NO_BLOCK && scratch.blocks[last].prev != NO_BLOCK) {
    release_before(scratch, scratch.blocks[last].prev);
  }
  state.last_seen = last;
  // Their texts go into the document's own storage. Those known already
  // stand before (the document's) or are a label's later ones (its own).
  scratch.definitions.for_each([&](std::string_view label, const LinkDefinition &definition) {
    const std::uint64_t hash = label_hash(label);
    if (document_.definitions.find(label, hash) == nullptr) {
      document_.definitions.try_emplace(
          label, hash,
          LinkDefinition{document_.arena.store(definition.destination),
                         document_.arena.store(definition.title)});
    }
  });
  scratch.definitions.clear();
  if (!more) {
    document_.definitions_complete = true;
  }
  return more;
}

std::size_t DefinitionReader::definitions_known_to() const {
  return state_->parser->definitions_known_to();
}

} // namespace markdown::detail
