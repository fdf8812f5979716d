// The Parser: walks the block tree as the block pass builds it, a top-level
// block once it is settled, and hands out its events one at a time, parsing
// the inline content of a leaf only when the walk reaches it.
#include "markdown/parser.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "document.hpp"
#include "inlines.hpp"
#include "limits.hpp"
#include "scan.hpp"
#include "tables.hpp"

namespace markdown {
namespace detail {

class Emitter {
public:
  explicit Emitter(Document &document)
      : doc_(document), reader_(document), references_(document, reader_),
        inlines_(document, references_) {}
  Emitter(const Emitter &) = delete;
  Emitter &operator=(const Emitter &) = delete;
  Emitter(Emitter &&) = delete;
  Emitter &operator=(Emitter &&) = delete;

  // The next few events, made at once; none at the end. They are valid up to
  // the next call. The parser hands them out one by one.
  std::span<const Event> make_more() {
    pending_events_.clear();
    while (true) {
      if (inline_open_) {
        // A paragraph's events come a piece at a time, before its End.
        inline_open_ = !inlines_.resume(pending_events_);
      } else if (table_row_ < table_rows_) {
        // And a table's a row at a time.
        add_table_row();
      } else {
        if (between_top_blocks_) {
          if (doc_.walk_arena.in_use() > WALK_ARENA_KEPT) {
            if (!pending_events_.empty()) {
              break; // their texts may be in it: emptied at the next call
            }
            doc_.walk_arena.reset();
          }
          current_ = next_top_block();
          between_top_blocks_ = false;
          entering_ = true;
        }
        if (current_ == NO_BLOCK) {
          break;
        }
        if (entering_) {
          enter(current_);
        } else {
          leave(current_);
        }
      }
      if (pending_events_.size() >= batch_) {
        break;
      }
    }
    batch_ = std::min(2 * batch_, BATCH);
    return pending_events_;
  }

private:
  const Block &block(std::uint32_t index) const { return doc_.blocks[index]; }

  // Paragraphs of the items of a tight list show only their content.
  bool is_hidden_paragraph(const Block &b) const {
    if (b.kind != BlockKind::Paragraph || b.parent == NO_BLOCK) {
      return false;
    }
    const Block &parent = block(b.parent);
    // A list is tight or loose as a whole, a definition on its own.
    return (parent.kind == BlockKind::Item && block(parent.parent).tight) ||
           (parent.kind == BlockKind::Definition && parent.tight);
  }

  // The event is made in its place, and so is its tag, a case at a time:
  // built aside and copied in, their fields would be written a byte at a
  // time and read back sixteen at a time, which stalls.
  void add_tag(EventKind kind, const Block &b) {
    Event &event = pending_events_.emplace_back();
    event.kind = kind;
    Tag &tag = event.tag;
    static const BlockExtras NONE;
    const BlockExtras &extras = b.extras == NO_BLOCK ? NONE : doc_.extras[b.extras];
    switch (b.kind) {
    case BlockKind::Paragraph:
      tag = b.has_block_id ? Tag::with_block_id(TagKind::Paragraph, extras.block_id)
                           : Tag(TagKind::Paragraph);
      return;
    case BlockKind::Heading:
      tag = Tag::heading(b.level, extras.heading_id, extras.classes, extras.attributes);
      return;
    case BlockKind::BlockQuote:
      tag = Tag::block_quote(b.alert, extras.callout, extras.callout_title, extras.block_id);
      return;
    case BlockKind::CodeBlock:
      tag =
          Tag::code_block(b.fenced ? CodeBlockKind::Fenced : CodeBlockKind::Indented, extras.info);
      return;
    case BlockKind::HtmlBlock:
      tag = Tag(TagKind::HtmlBlock);
      return;
    case BlockKind::List:
      tag = Tag::list(b.ordered ? std::optional<std::uint64_t>(b.start) : std::nullopt);
      return;
    case BlockKind::Item:
      tag = Tag(TagKind::Item);
      if (b.has_block_id) [[unlikely]] {
        // The id of a paragraph that a tight item does not report is the item's.
        const Block &paragraph = block(b.first_child);
        if (is_hidden_paragraph(paragraph)) {
          tag = Tag::with_block_id(TagKind::Item, doc_.extras[paragraph.extras].block_id);
        }
      }
      return;
    case BlockKind::MetadataBlock:
      tag = Tag::metadata_block(b.metadata);
      return;
    case BlockKind::FootnoteDefinition:
      tag = Tag::footnote_definition(extras.label);
      return;
    case BlockKind::Table:
      tag = Tag::table(extras.alignments);
      return;
    case BlockKind::DefinitionList:
      tag = Tag(TagKind::DefinitionList);
      return;
    case BlockKind::DefinitionTitle:
      tag = Tag(TagKind::DefinitionListTitle);
      return;
    case BlockKind::Definition:
      tag = Tag(TagKind::DefinitionListDefinition);
      return;
    case BlockKind::Document:
    case BlockKind::ThematicBreak:
      return;
    }
  }

  void enter(std::uint32_t index) {
    const Block &b = block(index);
    if (b.removed || doc_.hide_rest) {
      move_after(index);
      return;
    }
    if (b.kind == BlockKind::ThematicBreak) {
      add_mark(EventKind::Rule);
      move_after(index);
      return;
    }
    const bool hidden = is_hidden_paragraph(b);
    if (!hidden) {
      add_tag(EventKind::Start, b);
    }
    // The box of a task opens the item's text: right after the item's start in
    // a tight list, inside the first paragraph in a loose one.
    const bool tight_task = b.kind == BlockKind::Item && b.first_child != NO_BLOCK &&
                            block(b.first_child).task != 0 &&
                            is_hidden_paragraph(block(b.first_child));
    const Block &task = tight_task ? block(b.first_child) : b;
    if (tight_task || (b.kind == BlockKind::Paragraph && b.task != 0 && !hidden)) [[unlikely]] {
      add_mark(EventKind::TaskListMarker, task.task == 2);
    }
    switch (b.kind) {
    case BlockKind::Paragraph:
    case BlockKind::Heading:
    case BlockKind::DefinitionTitle:
      inlines_.start(b.joined ? joined_content(doc_, b, doc_.walk_arena) : b.content);
      inline_open_ = true;
      hidden_leaf_ = hidden;
      break;
    case BlockKind::MetadataBlock:
      add_lines(b, EventKind::Text);
      break;
    case BlockKind::Table:
      start_table(b);
      break;
    case BlockKind::CodeBlock:
      add_lines(b, EventKind::Text);
      break;
    case BlockKind::HtmlBlock:
      add_lines(b, EventKind::Html);
      break;
    default:
      if (b.first_child != NO_BLOCK) {
        current_ = b.first_child;
        return;
      }
      break;
    }
    entering_ = false;
  }

  // A rule or a task's box; apart from enter, which then needs no room on
  // the stack for the event.
  [[gnu::noinline]] void add_mark(EventKind kind, bool checked = false) {
    Event &event = pending_events_.emplace_back();
    event.kind = kind;
    event.checked = checked;
  }

  void leave(std::uint32_t index) {
    const Block &b = block(index);
    // A leaf is left right after it is entered, which knew whether it shows.
    if (b.kind != BlockKind::Paragraph || !hidden_leaf_) {
      add_tag(EventKind::End, b);
    } else if (b.next == NO_BLOCK) {
      // The last of a tight item or definition, which ends with it.
      const std::uint32_t parent = b.parent;
      add_tag(EventKind::End, block(parent));
      move_after(parent);
      return;
    }
    move_after(index);
  }

  // The top-level block after those handed out, once it can change no more
  // (read on until then); what comes before it is let go. Nothing at the end.
  std::uint32_t next_top_block() {
    while (true) {
      // The first block may still become part of a definition list, which
      // takes its place: it is looked up again after each read. A block after
      // one handed out keeps its place.
      const std::uint32_t next = started_ ? next_top_ : block(0).first_child;
      if (next != NO_BLOCK && is_settled(doc_, next, !reading_)) {
        started_ = true;
        release_before(doc_, next);
        // The definitions before it have been read. A definition list or a
        // table made from a paragraph's last line starts on a line before
        // the one that opened it: no start for reading definitions.
        if (block(next).kind != BlockKind::DefinitionList && block(next).kind != BlockKind::Table) {
          doc_.unread_definitions_from = block(next).line_start;
        }
        return next;
      }
      if (!reading_) {
        return NO_BLOCK;
      }
      reading_ = reader_.read_more();
    }
  }

  // To the next sibling, or up to leave the parent.
  void move_after(std::uint32_t index) {
    const Block &b = block(index);
    if (b.parent == 0) {
      next_top_ = b.next;
      between_top_blocks_ = true;
      return;
    }
    if (b.next != NO_BLOCK) {
      current_ = b.next;
      entering_ = true;
      return;
    }
    current_ = b.parent;
    entering_ = false;
  }

  // The rows of a table come out one at a time (see make_more), so that a
  // long table is not held as events all at once.
  void start_table(const Block &b) {
    table_columns_ = doc_.extras[b.extras].alignments.size();
    table_first_line_ = b.first_line;
    table_rows_ = b.line_count;
    table_row_ = 0;
  }

  void add_table_row() {
    static constexpr Tag HEAD(TagKind::TableHead);
    static constexpr Tag ROW(TagKind::TableRow);
    static constexpr Tag CELL(TagKind::TableCell);
    const std::uint32_t i = table_row_++;
    // A cell may need a definition further down, and reading on for it may
    // move the lines: the line is looked up afresh for each row.
    const Line &line = doc_.lines[table_first_line_ + i];
    split_table_row(doc_.source.substr(line.begin, line.end - line.begin), cells_);
    cells_.resize(table_columns_); // short rows get empty cells, long ones lose theirs
    add_event(EventKind::Start, i == 0 ? HEAD : ROW);
    for (const std::string_view cell : cells_) {
      add_event(EventKind::Start, CELL);
      inlines_.parse(unescape_pipes(cell), pending_events_);
      add_event(EventKind::End, CELL);
    }
    add_event(EventKind::End, i == 0 ? HEAD : ROW);
  }

  // Made in its place, as add_tag makes its events.
  void add_event(EventKind kind, const Tag &tag) {
    Event &event = pending_events_.emplace_back();
    event.kind = kind;
    event.tag = tag;
  }

  // "\|" in a cell is a pipe, even inside a code span.
  std::string_view unescape_pipes(std::string_view cell) {
    if (cell.find("\\|") == std::string_view::npos) {
      return cell;
    }
    std::string text;
    for (std::size_t i = 0; i < cell.size(); ++i) {
      if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == '|') {
        continue;
      }
      text.push_back(cell[i]);
    }
    return doc_.walk_arena.store(text);
  }

  // The lines of a code or HTML block as one event.
  void add_lines(const Block &b, EventKind kind) {
    static constexpr std::string_view SPACES = "    ";
    const std::string_view source = doc_.source;
    TextRun run;
    for (std::uint32_t i = 0; i < b.line_count; ++i) {
      const Line &line = doc_.lines[b.first_line + i];
      run.add(SPACES.substr(0, line.spaces), doc_.walk_arena);
      if (line.end < source.size() && source[line.end] == '\n') {
        run.add(source.substr(line.begin, line.end + 1 - line.begin), doc_.walk_arena);
      } else {
        run.add(source.substr(line.begin, line.end - line.begin), doc_.walk_arena);
        run.add("\n", doc_.walk_arena);
      }
    }
    if (!run.empty()) {
      pending_events_.push_back(Event::of(kind, run.take(doc_.walk_arena)));
    }
  }

  Document &doc_;
  BlockReader reader_;
  // The labels of links, looked up as the inline pass meets them.
  References references_;
  bool reading_ = true; // the block pass has more to read
  bool started_ = false;
  bool between_top_blocks_ = true;
  std::uint32_t next_top_ = NO_BLOCK; // after the last top-level block handed out
  InlineParser inlines_;
  std::vector<std::string_view> cells_;
  std::uint32_t current_ = NO_BLOCK;
  bool entering_ = true;
  bool inline_open_ = false; // the inline content of the current block is being read
  bool hidden_leaf_ = false; // the paragraph being read is not reported
  // The table being written: its rows from `table_row_` on are still to come.
  std::size_t table_columns_ = 0;
  std::uint32_t table_first_line_ = 0;
  std::uint32_t table_rows_ = 0;
  std::uint32_t table_row_ = 0;
  std::vector<Event> pending_events_;
  std::size_t batch_ = FIRST_BATCH; // events wanted in the next batch
};

} // namespace detail

namespace {

// NUL bytes are read as U+FFFD.
std::string replace_nul(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (const char c : text) {
    if (c == '\0') {
      out.append("\xEF\xBF\xBD");
    } else {
      out.push_back(c);
    }
  }
  return out;
}

} // namespace

Parser::Parser(std::string_view text, Options options)
    : document_(std::make_unique<detail::Document>()) {
  document_->options = options;
  // A byte order mark opening the text is no part of the document.
  static constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
  if (text.starts_with(BYTE_ORDER_MARK)) {
    text.remove_prefix(BYTE_ORDER_MARK.size());
  }
  // One look through the text for the two bytes that need care.
  const char *const end = text.data() + text.size();
  const char *found = detail::find_byte_of<'\0', '\r'>(
      text.data(), detail::skip_blocks_without<'\0', '\r'>(text.data(), end), end);
  if (found != end && *found == '\r') {
    document_->has_carriage_returns = true;
    found = static_cast<const char *>(std::memchr(found, 0, static_cast<std::size_t>(end - found)));
  } else if (found != end) {
    document_->has_carriage_returns =
        std::memchr(found, '\r', static_cast<std::size_t>(end - found)) != nullptr;
  }
  if (found != nullptr && found != end) {
    document_->owned_source = replace_nul(text);
    text = document_->owned_source;
  }
  document_->source = text;
  emitter_ = std::make_unique<detail::Emitter>(*document_);
}

Parser::~Parser() = default;

// The events not handed out yet live in the emitter, which moves along.
Parser::Parser(Parser &&other) noexcept
    : document_(std::move(other.document_)), emitter_(std::move(other.emitter_)),
      next_(std::exchange(other.next_, nullptr)), end_(std::exchange(other.end_, nullptr)) {}

Parser &Parser::operator=(Parser &&other) noexcept {
  // The emitter first: the one let go still refers to its document.
  emitter_ = std::move(other.emitter_);
  document_ = std::move(other.document_);
  next_ = std::exchange(other.next_, nullptr);
  end_ = std::exchange(other.end_, nullptr);
  return *this;
}

std::optional<Event> Parser::next() {
  if (const Event *event = next_event()) {
    return *event;
  }
  return std::nullopt;
}

const Event *Parser::refill() {
  if (emitter_ == nullptr) {
    return nullptr; // moved from
  }
  const std::span<const Event> events = emitter_->make_more();
  if (events.empty()) {
    return nullptr;
  }
  next_ = events.data() + 1;
  end_ = events.data() + events.size();
  return events.data();
}

} // namespace markdown
