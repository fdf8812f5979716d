// The block pass: reads the document line by line and builds the tree of
// containers (block quotes, lists, items) and leaves (paragraphs, headings,
// code, HTML, rules). Each line first continues the open containers it can,
// then may open new blocks, and what remains is added to the deepest block.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "document.hpp"
#include "inlines.hpp"
#include "markdown/parser.hpp"
#include "scanners.hpp"

namespace markdown::detail {
namespace {

constexpr int TAB_STOP = 4;
constexpr int CODE_INDENT = 4;

bool accepts_lines(BlockKind kind) {
  return kind == BlockKind::Paragraph || kind == BlockKind::Heading ||
         kind == BlockKind::CodeBlock || kind == BlockKind::HtmlBlock;
}

bool can_contain(BlockKind parent, BlockKind child) {
  switch (parent) {
  case BlockKind::Document:
  case BlockKind::BlockQuote:
  case BlockKind::Item:
    return child != BlockKind::Item;
  case BlockKind::List:
    return child == BlockKind::Item;
  default:
    return false;
  }
}

// The first characters of every block start but indented code.
constexpr std::array<bool, 256> BLOCK_START_CHARACTERS = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view(">#`~<=-*_+0123456789")) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

bool may_start_block(char c) {
  return BLOCK_START_CHARACTERS[static_cast<unsigned char>(c)];
}

struct ListMarker {
  bool ordered = false;
  char marker = 0;
  std::uint64_t start = 1;
  std::size_t length = 0; // bytes of the marker itself
};

class BlockParser {
public:
  explicit BlockParser(Document &document) : doc_(document) {}

  void run() {
    doc_.blocks.clear();
    // Typical prose has a block per hundred bytes and a line per fifty: room
    // for that up front spares the copies of growing.
    doc_.blocks.reserve(doc_.source.size() / 96 + 16);
    doc_.lines.reserve(doc_.source.size() / 48 + 16);
    doc_.blocks.push_back(Block{});
    const std::string_view source = doc_.source;
    const bool has_carriage_returns = source.find('\r') != std::string_view::npos;
    std::size_t at = 0;
    while (at < source.size()) {
      std::size_t end =
          has_carriage_returns ? source.find_first_of("\r\n", at) : source.find('\n', at);
      if (end == std::string_view::npos) {
        end = source.size();
      }
      process_line(static_cast<std::uint32_t>(at), source.substr(at, end - at));
      at = end;
      if (at < source.size()) {
        at += (source[at] == '\r' && at + 1 < source.size() && source[at + 1] == '\n') ? 2 : 1;
      }
    }
    while (tip_ != NO_BLOCK) {
      tip_ = finalize(tip_);
    }
  }

private:
  Block &block(std::uint32_t index) { return doc_.blocks[index]; }

  char peek() const { return offset_ < line_.size() ? line_[offset_] : '\0'; }
  char peek_at(std::size_t at) const { return at < line_.size() ? line_[at] : '\0'; }

  void find_first_nonspace() {
    int chars_to_tab = TAB_STOP - (column_ % TAB_STOP);
    first_nonspace_ = offset_;
    first_nonspace_column_ = column_;
    while (first_nonspace_ < line_.size()) {
      const char c = line_[first_nonspace_];
      if (c == ' ') {
        ++first_nonspace_;
        ++first_nonspace_column_;
        if (--chars_to_tab == 0) {
          chars_to_tab = TAB_STOP;
        }
      } else if (c == '\t') {
        ++first_nonspace_;
        first_nonspace_column_ += chars_to_tab;
        chars_to_tab = TAB_STOP;
      } else {
        break;
      }
    }
    indent_ = first_nonspace_column_ - column_;
    blank_ = first_nonspace_ >= line_.size();
  }

  // Moves `count` bytes, or `count` columns when `columns` (a tab may then be
  // taken only in part).
  void advance_offset(int count, bool columns) {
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
    while (!can_contain(block(parent).kind, kind)) {
      parent = finalize(parent);
    }
    const auto index = static_cast<std::uint32_t>(doc_.blocks.size());
    Block child;
    child.kind = kind;
    child.parent = parent;
    child.depth = static_cast<std::uint16_t>(block(parent).depth + 1);
    child.start_line_number = line_number_;
    doc_.blocks.push_back(child);
    Block &p = block(parent);
    if (p.last_child == NO_BLOCK) {
      p.first_child = index;
    } else {
      block(p.last_child).next = index;
    }
    p.last_child = index;
    return index;
  }

  void add_line(std::uint32_t index) {
    Line line{line_start_ + static_cast<std::uint32_t>(offset_),
              line_start_ + static_cast<std::uint32_t>(line_.size()), 0};
    if (partially_consumed_tab_) {
      line.begin += 1;
      line.spaces = static_cast<std::uint8_t>(TAB_STOP - (column_ % TAB_STOP));
    }
    Block &b = block(index);
    if (b.line_count == 0) {
      b.first_line = static_cast<std::uint32_t>(doc_.lines.size());
    }
    doc_.lines.push_back(line);
    ++b.line_count;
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
    default:
      break;
    }
    return block(index).parent;
  }

  void finalize_paragraph(std::uint32_t index) {
    Block &b = block(index);
    std::string_view content = content_after_definitions(b);
    const std::size_t consumed = parse_link_definitions(doc_, content);
    content.remove_prefix(consumed);
    b.content = content;
    b.removed = content.empty();
  }

  // Reads the link reference definitions at the start of an open paragraph;
  // returns whether any text remains.
  bool resolve_definitions(std::uint32_t index) {
    Block &b = block(index);
    const std::string_view joined = join_lines(b, true);
    const std::string_view content = skip_definitions(joined, b.definitions_length);
    const std::size_t consumed = parse_link_definitions(doc_, content);
    b.definitions_length = static_cast<std::size_t>(content.data() - joined.data()) + consumed;
    return consumed < content.size();
  }

  void finalize_heading(std::uint32_t index) {
    Block &b = block(index);
    if (b.setext) {
      std::string_view content = content_after_definitions(b);
      b.content = content;
      return;
    }
    std::string_view content = b.line_count == 0 ? std::string_view() : join_lines(b, true);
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
    b.content = content;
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

  bool ends_with_blank_line(std::uint32_t index) {
    while (index != NO_BLOCK) {
      const Block &b = block(index);
      if (b.last_line_blank) {
        return true;
      }
      index = (b.kind == BlockKind::List || b.kind == BlockKind::Item) ? b.last_child : NO_BLOCK;
    }
    return false;
  }

  // The paragraph's text past the definitions read so far (which may have
  // ended at the line end that was then the end of the text).
  static std::string_view skip_definitions(std::string_view joined, std::size_t length) {
    joined.remove_prefix(std::min(length, joined.size()));
    if (length > 0 && !joined.empty() && joined.front() == '\n') {
      joined.remove_prefix(1);
    }
    return joined;
  }

  std::string_view content_after_definitions(const Block &b) {
    return skip_definitions(join_lines(b, true), b.definitions_length);
  }

  // The text of a paragraph or heading: its lines without their leading
  // white space, joined by line feeds, without final white space. A view of
  // the source when the lines stand there that way already.
  std::string_view join_lines(const Block &b, bool strip_leading) {
    const std::string_view source = doc_.source;
    const auto stripped_begin = [&](const Line &line) {
      std::uint32_t begin = line.begin;
      while (strip_leading && begin < line.end && is_space_or_tab(source[begin])) {
        ++begin;
      }
      return begin;
    };
    if (b.line_count == 0) {
      return {};
    }
    const Line *lines = &doc_.lines[b.first_line];
    bool contiguous = true;
    for (std::uint32_t i = 1; i < b.line_count && contiguous; ++i) {
      contiguous =
          source[lines[i - 1].end] == '\n' && stripped_begin(lines[i]) == lines[i - 1].end + 1;
    }
    std::string_view content;
    if (contiguous) {
      const std::uint32_t begin = stripped_begin(lines[0]);
      content = source.substr(begin, lines[b.line_count - 1].end - begin);
    } else {
      std::size_t size = b.line_count - 1;
      for (std::uint32_t i = 0; i < b.line_count; ++i) {
        size += lines[i].end - stripped_begin(lines[i]);
      }
      char *joined = static_cast<char *>(doc_.arena.allocate(size));
      std::size_t at = 0;
      for (std::uint32_t i = 0; i < b.line_count; ++i) {
        if (i > 0) {
          joined[at++] = '\n';
        }
        const std::uint32_t begin = stripped_begin(lines[i]);
        std::memcpy(joined + at, source.data() + begin, lines[i].end - begin);
        at += lines[i].end - begin;
      }
      content = std::string_view(joined, size);
    }
    while (!content.empty() && is_space_or_tab(content.back())) {
      content.remove_suffix(1);
    }
    return content;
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

  // Continues the open blocks with this line; returns the last one matched,
  // or NO_BLOCK when the line closed a code fence and is used up.
  std::uint32_t match_open_blocks(bool &all_matched) {
    std::uint32_t container = 0;
    all_matched = true;
    while (block(container).last_child != NO_BLOCK && block(block(container).last_child).open) {
      container = block(container).last_child;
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
        if (indent_ >= b.marker_offset + b.padding) {
          advance_offset(b.marker_offset + b.padding, true);
          matched = true;
        } else if (blank_ && b.first_child != NO_BLOCK) {
          advance_to(first_nonspace_);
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
        matched = !(b.html_type >= 6 && blank_);
        break;
      case BlockKind::Paragraph:
        matched = !blank_;
        break;
      case BlockKind::List: // its items decide
        matched = true;
        break;
      default: // headings and rules hold one line only
        break;
      }
      if (!matched) {
        all_matched = false;
        return block(container).parent;
      }
    }
    return container;
  }

  // Opens the blocks that start on this line inside `container`.
  std::uint32_t open_new_blocks(std::uint32_t container, bool all_matched, bool &line_used) {
    bool maybe_lazy = block(tip_).kind == BlockKind::Paragraph;
    while (block(container).kind != BlockKind::CodeBlock &&
           block(container).kind != BlockKind::HtmlBlock) {
      find_first_nonspace();
      const bool indented = indent_ >= CODE_INDENT;
      const BlockKind kind = block(container).kind;
      const bool room = block(container).depth < MAX_NESTING;
      // Most lines start with a letter: nothing but a paragraph can start there.
      if (!indented && !may_start_block(peek_at(first_nonspace_))) {
        break;
      }
      int level = 0;
      int html_type = 0;
      std::size_t fence_length = 0;
      std::optional<ListMarker> marker;
      if (!indented && room && peek_at(first_nonspace_) == '>') {
        advance_offset(static_cast<int>(first_nonspace_ + 1 - offset_), false);
        if (is_space_or_tab(peek())) {
          advance_offset(1, true);
        }
        container = add_child(container, BlockKind::BlockQuote);
      } else if (!indented && (level = atx_heading_level(line_, first_nonspace_)) != 0) {
        advance_to(first_nonspace_ + static_cast<std::size_t>(level));
        container = add_child(container, BlockKind::Heading);
        block(container).level = static_cast<std::uint8_t>(level);
      } else if (!indented && (fence_length = opening_fence_length(line_, first_nonspace_)) != 0) {
        container = add_child(container, BlockKind::CodeBlock);
        Block &code = block(container);
        code.fenced = true;
        code.fence_char = line_[first_nonspace_];
        code.fence_length = static_cast<int>(fence_length);
        code.fence_offset = static_cast<int>(first_nonspace_ - offset_);
        std::string_view info = line_.substr(first_nonspace_ + fence_length);
        while (!info.empty() && is_space_or_tab(info.front())) {
          info.remove_prefix(1);
        }
        while (!info.empty() && is_space_or_tab(info.back())) {
          info.remove_suffix(1);
        }
        code.info = resolve_escapes(doc_, info);
        advance_to(line_.size());
        line_used = true;
      } else if (!indented && (html_type = html_block_start(line_, first_nonspace_,
                                                            kind != BlockKind::Paragraph)) != 0) {
        container = add_child(container, BlockKind::HtmlBlock);
        block(container).html_type = html_type;
      } else if (!indented && kind == BlockKind::Paragraph &&
                 (level = setext_underline_level(line_, first_nonspace_)) != 0) {
        if (resolve_definitions(container)) {
          Block &heading = block(container);
          heading.kind = BlockKind::Heading;
          heading.setext = true;
          heading.level = static_cast<std::uint8_t>(level);
          advance_to(line_.size());
          line_used = true;
        }
      } else if (!indented && !(kind == BlockKind::Paragraph && !all_matched) &&
                 is_thematic_break(line_, first_nonspace_)) {
        container = add_child(container, BlockKind::ThematicBreak);
        advance_to(line_.size());
      } else if ((!indented || kind == BlockKind::List) && indent_ < CODE_INDENT && room &&
                 (marker = parse_list_marker(first_nonspace_, kind == BlockKind::Paragraph))) {
        advance_to(first_nonspace_ + marker->length);
        const std::size_t saved_offset = offset_;
        const int saved_column = column_;
        const bool saved_tab = partially_consumed_tab_;
        while (column_ - saved_column <= 5 && is_space_or_tab(peek())) {
          advance_offset(1, true);
        }
        const int spaces = column_ - saved_column;
        int padding = static_cast<int>(marker->length) + spaces;
        if (spaces >= 5 || spaces < 1 || offset_ >= line_.size()) {
          // Content indented five or more is code inside the item: keep one space.
          padding = static_cast<int>(marker->length) + 1;
          offset_ = saved_offset;
          column_ = saved_column;
          partially_consumed_tab_ = saved_tab;
          if (spaces > 0) {
            advance_offset(1, true);
          }
        }
        const bool continues_list = kind == BlockKind::List &&
                                    block(container).ordered == marker->ordered &&
                                    block(container).marker == marker->marker;
        if (!continues_list) {
          container = add_child(container, BlockKind::List);
          Block &list = block(container);
          list.ordered = marker->ordered;
          list.marker = marker->marker;
          list.start = marker->start;
        }
        container = add_child(container, BlockKind::Item);
        Block &item = block(container);
        item.marker_offset = indent_;
        item.padding = padding;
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
    }
    return container;
  }

  void process_line(std::uint32_t line_start, std::string_view line) {
    line_start_ = line_start;
    line_ = line;
    offset_ = 0;
    column_ = 0;
    partially_consumed_tab_ = false;
    blank_ = false;
    ++line_number_;
    if (tip_ == NO_BLOCK) {
      tip_ = 0;
    }

    bool all_matched = true;
    const std::uint32_t last_matched = match_open_blocks(all_matched);
    if (last_matched == NO_BLOCK) {
      return;
    }
    bool line_used = false;
    std::uint32_t container = open_new_blocks(last_matched, all_matched, line_used);
    find_first_nonspace();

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
        !(c.kind == BlockKind::Item && c.first_child == NO_BLOCK &&
          c.start_line_number == line_number_);
    block(container).last_line_blank = last_line_blank;
    for (std::uint32_t up = block(container).parent; up != NO_BLOCK; up = block(up).parent) {
      block(up).last_line_blank = false;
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
    } else if (line_used || blank_) {
      // nothing left to add
    } else if (kind == BlockKind::Paragraph || kind == BlockKind::Heading) {
      advance_to(first_nonspace_);
      add_line(container);
    } else {
      container = add_child(container, BlockKind::Paragraph);
      advance_to(first_nonspace_);
      add_line(container);
    }
    tip_ = container;
  }

  Document &doc_;
  std::string_view line_;
  std::uint32_t line_start_ = 0;
  std::uint32_t line_number_ = 0;
  std::size_t offset_ = 0;
  int column_ = 0;
  bool partially_consumed_tab_ = false;
  std::size_t first_nonspace_ = 0;
  int first_nonspace_column_ = 0;
  int indent_ = 0;
  bool blank_ = false;
  std::uint32_t tip_ = NO_BLOCK;
};

} // namespace

void parse_blocks(Document &document) {
  BlockParser(document).run();
}

} // namespace markdown::detail
