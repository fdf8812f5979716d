// The inline pass. The content of a block is read once from left to right
// into a list of items (text runs, code spans, delimiter runs, brackets...);
// brackets turn into links as their closing bracket is met, and delimiter runs
// are paired into emphasis by the CommonMark delimiter algorithm. A closer is
// paired as soon as no bracket before it is open (it only ever looks back), so
// the items before the first run or bracket still open can change no more:
// they are written out as events and dropped while the reading goes on, and a
// long paragraph costs memory for what is open in it, not for its length.
// While nothing at all is open, the pieces read become events at once, with
// no item.
#include "inlines.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include "entities.hpp"
#include "limits.hpp"
#include "references.hpp"
#include "scan.hpp"
#include "scanners.hpp"
#include "unicode.hpp"

namespace markdown::detail {
namespace {

constexpr std::uint32_t NONE = UINT32_MAX;

// The bytes where something other than plain text may begin, without and
// with the extensions that add some.
constexpr std::string_view COMMONMARK_SPECIALS = "\n\\`*_[]!<&";
constexpr std::string_view EXTENDED_SPECIALS = "\n\\`*_[]!<&~^$\"'-.";

constexpr std::string_view LEFT_SINGLE_QUOTE = "\u2018";
constexpr std::string_view RIGHT_SINGLE_QUOTE = "\u2019";
constexpr std::string_view LEFT_DOUBLE_QUOTE = "\u201C";
constexpr std::string_view RIGHT_DOUBLE_QUOTE = "\u201D";
constexpr std::string_view ELLIPSIS = "\u2026";
constexpr std::string_view EN_DASH = "\u2013";
constexpr std::string_view EM_DASH = "\u2014";

// Searches for the end of a construct go left to right through a block, so
// the last one found serves every search that starts before it, and once
// none is left none will be: each byte is looked at once, however many
// constructs stay unclosed.
class ForwardSearch {
public:
  explicit ForwardSearch(std::string_view pattern) : pattern_(pattern) {}

  void reset() {
    found_ = std::string_view::npos;
    none_left_ = false;
  }

  // The first occurrence at or after `from`, or npos.
  std::size_t find(std::string_view text, std::size_t from) {
    if (none_left_) {
      return std::string_view::npos;
    }
    if (found_ == std::string_view::npos || found_ < from) {
      found_ = text.find(pattern_, from);
      none_left_ = found_ == std::string_view::npos;
    }
    return found_;
  }

private:
  std::string_view pattern_;
  std::size_t found_ = std::string_view::npos;
  bool none_left_ = false;
};

// What a link's brackets and what follows them say, before the link's tag is
// made of it.
struct LinkParts {
  LinkType type = LinkType::Inline;
  std::string_view destination;
  std::string_view title;
  std::string_view id; // the reference label
};

bool is_blank_label(std::string_view label) {
  return std::all_of(label.begin(), label.end(), is_space_tab_or_line_end);
}

enum class ItemKind : std::uint8_t {
  Text,
  Code,
  InlineHtml,
  SoftBreak,
  HardBreak,
  Delimiter,
  Bracket,   // an opening bracket that did not become a link
  LinkStart, // a bracket that did
  LinkEnd,
  InlineMath,
  DisplayMath,
  FootnoteReference,
  Nested, // the events of a wiki link's text, parsed on their own
};

// The event of each kind of item that is one event of its text; Text for
// the others, which are written otherwise.
constexpr std::array<EventKind, 13> EVENT_OF_ITEM = [] {
  std::array<EventKind, 13> events{};
  events.fill(EventKind::Text);
  events[static_cast<std::size_t>(ItemKind::Code)] = EventKind::Code;
  events[static_cast<std::size_t>(ItemKind::InlineHtml)] = EventKind::InlineHtml;
  events[static_cast<std::size_t>(ItemKind::SoftBreak)] = EventKind::SoftBreak;
  events[static_cast<std::size_t>(ItemKind::HardBreak)] = EventKind::HardBreak;
  events[static_cast<std::size_t>(ItemKind::InlineMath)] = EventKind::InlineMath;
  events[static_cast<std::size_t>(ItemKind::DisplayMath)] = EventKind::DisplayMath;
  events[static_cast<std::size_t>(ItemKind::FootnoteReference)] = EventKind::FootnoteReference;
  return events;
}();
static_assert(static_cast<std::size_t>(ItemKind::Nested) + 1 == EVENT_OF_ITEM.size());

struct Item {
  // Wide fields first: an item is 48 bytes, and a paragraph held open keeps
  // all of its items.
  std::string_view text;
  // Delimiter runs
  std::uint32_t remaining = 0; // characters not used by emphasis
  std::uint32_t length = 0;    // the whole run
  std::uint32_t first_close = NONE;
  std::uint32_t last_close = NONE;
  std::uint32_t first_open = NONE;
  // LinkStart, LinkEnd; Nested: the first of its events
  std::uint32_t link = NONE;
  std::uint32_t nested_end = NONE;
  ItemKind kind = ItemKind::Text;
  char character = 0;
  bool can_open = false;
  bool can_close = false;
};
static_assert(sizeof(Item) <= 48);

// One emphasis: the ends it writes after its closer's text, the starts before
// its opener's; each run keeps its own list.
struct Match {
  TagKind kind;
  std::uint32_t next_close = NONE;
  std::uint32_t next_open = NONE;
};

// Per kind of closer, the delimiter below which no opener for it is left.
using OpenersBottom = std::array<std::uint32_t, 42>;

struct Delimiter {
  std::uint32_t item;
  std::uint32_t prev;
  std::uint32_t next;
};

struct Bracket {
  std::uint32_t item;
  std::uint32_t first_delimiter; // delimiters from here on are inside the brackets
  std::size_t text_begin;        // just after "[" or "!["
  bool image;
  bool bracket_after = false; // another bracket opened inside: the text is no label
};

} // namespace

// One per parser: its buffers are kept from one block to the next.
class InlineParser::Impl {
public:
  Impl(Document &document, References &references, bool nested)
      : doc_(document), references_(references), options_(document.options), nested_(nested),
        specials_(specials_of(document.options)) {}

  // The whole of `text` at once.
  void run(std::string_view text, std::vector<Event> &out) {
    start(text);
    while (!resume(out)) {
    }
  }

  void start(std::string_view text) {
    // Most headings, list items and table cells hold no byte that could start
    // a construct: their text is one event, with none of the machinery.
    // Otherwise the scan goes on from the first such byte.
    search_.reset();
    const std::size_t first = search_.find(text, 0, specials_);
    plain_ = first == text.size();
    if (plain_) {
      text_ = text;
    } else {
      reset(text);
      pos_ = first;
    }
  }

  // Reads on until some events are final and appends them to `out`; returns
  // true once the whole text is written.
  bool resume(std::vector<Event> &out) {
    if (plain_) {
      plain_ = false;
      if (!text_.empty()) {
        out.emplace_back().text = text_;
      }
      return true;
    }
    out_ = &out;
    const std::size_t written = out.size();
    const std::size_t size = text_.size();
    while (pos_ < size) {
      if (static_cast<std::ptrdiff_t>(items_.size() - emitted_) >= drain_at_) {
        drain();
        if (out.size() > written) {
          drain_at_ = DRAIN_ITEMS;
          return false;
        }
        // All of it is still open: read on before trying again.
        drain_at_ = static_cast<std::ptrdiff_t>(items_.size() - emitted_ + DRAIN_ITEMS);
      }
      pos_ = search_.find(text_, pos_, specials_);
      if (pos_ >= size) {
        break;
      }
      switch (text_[pos_]) {
      case '\n':
        handle_newline();
        break;
      case '\\':
        handle_backslash();
        break;
      case '`':
        handle_backticks();
        break;
      case '*':
      case '_':
        handle_delimiter_run();
        break;
      case '~':
      case '^':
      case '=':
        handle_tilde_or_caret();
        break;
      case '"':
      case '\'':
        handle_quote();
        break;
      case '-':
        handle_hyphens();
        break;
      case '.':
        handle_dots();
        break;
      case '$':
        handle_dollar();
        break;
      case '%':
        handle_percent();
        break;
      case '[':
        if (!try_footnote_reference() && !try_wiki_link(false)) {
          open_bracket(false);
        }
        break;
      case '!':
        // "![^1]" is a "!" and a footnote reference, no image.
        if (pos_ + 1 < size && text_[pos_ + 1] == '[' && footnote_reference_at(pos_ + 1) == 0) {
          ++pos_; // a wiki image or an image starts at the '['
          if (try_wiki_link(true)) {
            break;
          }
          --pos_;
          open_bracket(true);
        } else {
          ++pos_;
        }
        break;
      case ']':
        close_bracket();
        if (brackets_.empty()) {
          write_closed();
        }
        break;
      case '<':
        handle_angle_bracket();
        break;
      case '&':
        handle_entity();
        break;
      default:
        ++pos_;
        break;
      }
    }
    if (!read_to_end_) {
      read_to_end_ = true;
      flush_text(size);
      pair_closers(static_cast<std::uint32_t>(delimiters_.size()));
    }
    // Everything is final now, and written a piece at a time all the same.
    const auto end = static_cast<std::uint32_t>(items_.size());
    emit(static_cast<std::uint32_t>(std::min<std::size_t>(end, emitted_ + DRAIN_ITEMS)));
    if (emitted_ < end) {
      return false;
    }
    flush_run();
    return true;
  }

private:
  static ByteSet specials_of(Options options) {
    std::string bytes(uses_extended_specials(options) ? EXTENDED_SPECIALS : COMMONMARK_SPECIALS);
    if (options.has(Options::Highlights)) {
      bytes.push_back('=');
    }
    if (options.has(Options::Comments)) {
      bytes.push_back('%');
    }
    return byte_set(bytes);
  }

  static bool uses_extended_specials(Options options) {
    return options.has(Options::Strikethrough) || options.has(Options::Subscript) ||
           options.has(Options::Superscript) || options.has(Options::SmartPunctuation) ||
           options.has(Options::Math);
  }

  void reset(std::string_view text) {
    text_ = text;
    pos_ = 0;
    text_start_ = 0;
    items_.clear();
    emitted_ = 0;
    drain_at_ = DRAIN_ITEMS;
    write_through_ = true;
    read_to_end_ = false;
    forget_closed();
    brackets_.clear();
    open_images_ = 0;
    inactive_below_ = 0;
    links_.clear();
    run_.take(doc_.walk_arena);
    if (last_run_.bucket_count() > RUN_BUCKETS_KEPT) {
      last_run_ = {}; // a map grown large by one block is not kept for the next ones
    } else if (!last_run_.empty()) {
      last_run_.clear();
    }
    if (scanned_to_end_ || code_spans_) {
      last_short_run_.fill(std::string_view::npos);
    }
    scanned_to_end_ = false;
    code_spans_ = false;
    comment_end_.reset();
    cdata_end_.reset();
    declaration_end_.reset();
    instruction_end_.reset();
    inline_math_closer_ = std::string_view::npos;
    no_inline_math_closer_ = false;
    display_math_end_.reset();
    wiki_end_.reset();
    comment_end_search_.reset();
    bracket_end_.reset();
  }

  // What only open constructs refer to, dropped when none is open.
  void forget_closed() {
    // Only a closer that found no opener raises a bottom; most texts have
    // none, and a fill of the whole array costs a string store.
    if (bottoms_raised_) {
      openers_bottom_.fill(0);
      bottoms_raised_ = false;
    }
    matches_.clear();
    delimiters_.clear();
    first_delimiter_ = NONE;
    last_delimiter_ = NONE;
    single_quote_openers_ = false;
    paired_to_ = 0;
    compact_delimiters_at_ = COMPACT_SIZE;
    compact_matches_at_ = COMPACT_SIZE;
    links_.clear();
    nested_events_.clear();
  }

  Item &item(std::uint32_t index) { return items_[index]; }

  // The runs before the first open bracket that no closer has been tried on
  // yet are paired now: nothing that comes later can change how.
  void pair_closers(std::uint32_t limit) {
    if (paired_to_ < limit) {
      pair_from(paired_to_, 0, openers_bottom_, limit);
      paired_to_ = limit;
    }
  }

  // Writes out the items that can change no more: those before the first
  // delimiter run still on the stack and the first open bracket.
  void drain() {
    const Bracket *const live = first_live_bracket();
    const auto limit =
        live == nullptr ? static_cast<std::uint32_t>(delimiters_.size()) : live->first_delimiter;
    pair_closers(limit);
    auto first_open = static_cast<std::uint32_t>(items_.size());
    if (first_delimiter_ != NONE) {
      first_open = std::min(first_open, delimiters_[first_delimiter_].item);
    }
    if (live != nullptr) {
      first_open = std::min(first_open, live->item);
    }
    // A few at a time, so that the events handed out at once stay few.
    emit(std::min(first_open, emitted_ + static_cast<std::uint32_t>(DRAIN_ITEMS)));
    items_.release_below(emitted_);
    if (emitted_ == items_.size() && brackets_.empty() && first_delimiter_ == NONE) {
      forget_closed();
      write_through_ = true;
    }
    compact_delimiters();
    compact_matches();
  }

  // With no bracket open, every closer is paired at once. With nothing left
  // open then, the items not yet written can change no more: they are
  // written now, and what follows them is written as it is read.
  void write_closed() {
    pair_closers(static_cast<std::uint32_t>(delimiters_.size()));
    const std::size_t unwritten = items_.size() - emitted_;
    if (first_delimiter_ != NONE || unwritten > DRAIN_ITEMS) {
      return;
    }
    emit(static_cast<std::uint32_t>(items_.size()));
    drain_at_ -= static_cast<std::ptrdiff_t>(unwritten);
    items_.release_below(emitted_);
    write_through_ = true; // what is left closed is forgotten at the next drain
  }

  // The first open bracket that may still make a link or an image. A '['
  // below a link made since is text whatever follows (no link inside a link),
  // so what comes after it need not wait for its closer. With an image open,
  // the first bracket is taken, not searched for.
  const Bracket *first_live_bracket() const {
    if (open_images_ > 0) {
      return &brackets_.front();
    }
    if (nested_ || inactive_below_ >= brackets_.size()) {
      return nullptr;
    }
    return &brackets_[inactive_below_];
  }

  // Keeps only the delimiter runs still on the stack once the others are
  // many. Positions are renumbered in order, so every bound stays as it was:
  // a bound becomes the number of runs kept below it.
  void compact_delimiters() {
    if (delimiters_.size() < compact_delimiters_at_) {
      return;
    }
    // Tried again only once the records have doubled, so that counting them
    // costs constant time per record however many stay on the stack.
    compact_delimiters_at_ = 2 * delimiters_.size();
    std::size_t live = 0;
    for (std::uint32_t d = first_delimiter_; d != NONE; d = delimiters_[d].next) {
      ++live;
    }
    if (live * 4 > delimiters_.size()) {
      return;
    }
    std::vector<std::uint32_t> below(delimiters_.size() + 1); // runs kept before each index
    std::vector<Delimiter> kept;
    kept.reserve(live);
    std::uint32_t d = first_delimiter_;
    for (std::uint32_t i = 0; i <= delimiters_.size(); ++i) {
      below[i] = static_cast<std::uint32_t>(kept.size());
      if (i == d) {
        kept.push_back(delimiters_[d]);
        d = delimiters_[d].next;
      }
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
      kept[i].prev = i == 0 ? NONE : static_cast<std::uint32_t>(i - 1);
      kept[i].next = i + 1 == kept.size() ? NONE : static_cast<std::uint32_t>(i + 1);
    }
    const auto bound = [&below](std::uint32_t index) {
      return index >= below.size() ? below.back() : below[index];
    };
    paired_to_ = bound(paired_to_);
    for (std::uint32_t &bottom : openers_bottom_) {
      bottom = bound(bottom);
    }
    for (Bracket &bracket : brackets_) {
      bracket.first_delimiter = bound(bracket.first_delimiter);
    }
    first_delimiter_ = kept.empty() ? NONE : 0;
    last_delimiter_ = kept.empty() ? NONE : static_cast<std::uint32_t>(kept.size() - 1);
    delimiters_ = std::move(kept);
    compact_delimiters_at_ = std::max(COMPACT_SIZE, 2 * delimiters_.size());
  }

  // Keeps only the pairings that items not yet written refer to, once the
  // others are many.
  void compact_matches() {
    const std::size_t unwritten = items_.size() - emitted_;
    if (matches_.size() < compact_matches_at_) {
      return;
    }
    compact_matches_at_ = 2 * matches_.size(); // as for the delimiter runs
    if (matches_.size() < 4 * unwritten) {
      return;
    }
    std::vector<std::uint32_t> renumbered(matches_.size(), NONE);
    std::vector<Match> kept;
    const auto keep = [&](std::uint32_t m) {
      if (m != NONE && renumbered[m] == NONE) {
        renumbered[m] = static_cast<std::uint32_t>(kept.size());
        kept.push_back(matches_[m]);
      }
    };
    for (std::size_t i = emitted_; i < items_.size(); ++i) {
      for (std::uint32_t m = items_[i].first_close; m != NONE; m = matches_[m].next_close) {
        keep(m);
      }
      for (std::uint32_t m = items_[i].first_open; m != NONE; m = matches_[m].next_open) {
        keep(m);
      }
    }
    const auto renumber = [&renumbered](std::uint32_t m) {
      return m == NONE ? NONE : renumbered[m];
    };
    for (Match &match : kept) {
      match.next_close = renumber(match.next_close);
      match.next_open = renumber(match.next_open);
    }
    for (std::size_t i = emitted_; i < items_.size(); ++i) {
      Item &item = items_[i];
      item.first_close = renumber(item.first_close);
      item.last_close = renumber(item.last_close);
      item.first_open = renumber(item.first_open);
    }
    matches_ = std::move(kept);
    compact_matches_at_ = std::max(COMPACT_SIZE, 2 * matches_.size());
  }

  void flush_text(std::size_t end) {
    if (end > text_start_) {
      add_final<ItemKind::Text>(text_.substr(text_start_, end - text_start_));
    }
  }

  // An item that nothing after it can change. While every item before it is
  // written and nothing is open, it is written at once, with no item made:
  // most of a text's pieces are.
  template <ItemKind KIND> void add_final(std::string_view text = {}) {
    if (!write_through_) {
      push(KIND, text);
      return;
    }
    --drain_at_; // the events handed out at once stay few all the same
    if constexpr (KIND == ItemKind::Text) {
      add_text(text);
    } else {
      add_event(EVENT_OF_ITEM[static_cast<std::size_t>(KIND)], text);
    }
  }

  std::uint32_t push(ItemKind kind, std::string_view text = {}) {
    write_through_ = false; // the events after it wait for it
    // Made in its place, see Records::emplace_back.
    Item &item = items_.emplace_back();
    item.kind = kind;
    item.text = text;
    return static_cast<std::uint32_t>(items_.size() - 1);
  }

  // The construct ends at `end`; ordinary text resumes there.
  void resume_at(std::size_t end) {
    pos_ = end;
    text_start_ = end;
  }

  void handle_newline() {
    std::size_t end = pos_;
    while (end > text_start_ && text_[end - 1] == ' ') {
      --end;
    }
    const bool hard = pos_ - end >= 2;
    flush_text(end);
    if (hard) {
      add_final<ItemKind::HardBreak>();
    } else {
      add_final<ItemKind::SoftBreak>();
    }
    resume_at(skip_spaces(text_, pos_ + 1)); // the next line's indentation
  }

  void handle_backslash() {
    const std::size_t next = pos_ + 1;
    if (next < text_.size() && text_[next] == '\n') {
      flush_text(pos_);
      add_final<ItemKind::HardBreak>();
      resume_at(skip_spaces(text_, next + 1));
    } else if (next < text_.size() && is_ascii_punctuation(text_[next])) {
      flush_text(pos_);
      add_final<ItemKind::Text>(text_.substr(next, 1));
      resume_at(next + 1);
    } else {
      ++pos_;
    }
  }

  // The first backtick run of exactly `length` starting at or after `from`.
  // Searches only forward; once a search has reached the end, the last run of
  // each length is known, so runs that close nothing are answered at once.
  std::size_t find_backtick_run(std::size_t length, std::size_t from) {
    if (scanned_to_end_) {
      std::size_t last = std::string_view::npos;
      if (length < last_short_run_.size()) {
        last = last_short_run_[length];
      } else if (const auto found = last_run_.find(length); found != last_run_.end()) {
        last = found->second;
      }
      if (last == std::string_view::npos || last < from) {
        return std::string_view::npos;
      }
    }
    code_spans_ = true;
    const char *const begin = text_.data();
    for (std::size_t at = from; at < text_.size();) {
      const void *found = std::memchr(begin + at, '`', text_.size() - at);
      if (found == nullptr) {
        break;
      }
      const auto start = static_cast<std::size_t>(static_cast<const char *>(found) - begin);
      std::size_t end = start;
      while (end < text_.size() && text_[end] == '`') {
        ++end;
      }
      if (!scanned_to_end_) {
        // Once at the end, these hold the last runs.
        if (end - start < last_short_run_.size()) {
          last_short_run_[end - start] = start;
        } else {
          last_run_[end - start] = start;
        }
      }
      if (end - start == length) {
        return start;
      }
      at = end;
    }
    scanned_to_end_ = true;
    return std::string_view::npos;
  }

  void handle_backticks() {
    std::size_t run_end = pos_;
    while (run_end < text_.size() && text_[run_end] == '`') {
      ++run_end;
    }
    const std::size_t length = run_end - pos_;
    const std::size_t closer = find_backtick_run(length, run_end);
    if (closer == std::string_view::npos) {
      pos_ = run_end;
      return;
    }
    flush_text(pos_);
    // Line endings are spaces in code.
    std::string_view code =
        without_indents(doc_.walk_arena, text_.substr(run_end, closer - run_end), ' ');
    if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ' &&
        code.find_first_not_of(' ') != std::string_view::npos) {
      code = code.substr(1, code.size() - 2);
    }
    add_final<ItemKind::Code>(code);
    resume_at(closer + length);
  }

  std::size_t run_end(std::size_t at) const {
    const char c = text_[at];
    while (at < text_.size() && text_[at] == c) {
      ++at;
    }
    return at;
  }

  struct Flanking {
    bool left;
    bool right;
    bool before_punct;
    bool after_punct;
  };

  // How the run [begin, end) stands between its neighbours.
  Flanking flanking(std::size_t begin, std::size_t end) const {
    const char32_t before = code_point_before(text_, begin);
    const char32_t after = code_point_at(text_, end);
    const bool before_space = is_unicode_whitespace(before);
    const bool after_space = is_unicode_whitespace(after);
    const bool before_punct = is_unicode_punctuation(before);
    const bool after_punct = is_unicode_punctuation(after);
    return {!after_space && (!after_punct || before_space || before_punct),
            !before_space && (!before_punct || after_space || after_punct), before_punct,
            after_punct};
  }

  void push_delimiter_run(ItemKind kind, std::size_t end, std::string_view text, bool can_open,
                          bool can_close) {
    flush_text(pos_);
    const std::uint32_t index = push(kind, text);
    Item &item = this->item(index);
    item.character = text_[pos_];
    item.can_open = can_open;
    item.can_close = can_close;
    item.remaining = static_cast<std::uint32_t>(end - pos_);
    item.length = item.remaining;
    push_delimiter(index);
    resume_at(end);
    if (can_close && brackets_.empty()) {
      write_closed();
    }
  }

  void handle_delimiter_run() {
    const char c = text_[pos_];
    const std::size_t end = run_end(pos_);
    const Flanking f = flanking(pos_, end);
    bool can_open = f.left;
    bool can_close = f.right;
    if (c == '_') {
      can_open = f.left && (!f.right || f.before_punct);
      can_close = f.right && (!f.left || f.after_punct);
    }
    if (!can_open && !can_close) {
      pos_ = end;
      return;
    }
    push_delimiter_run(ItemKind::Delimiter, end, text_.substr(pos_, end - pos_), can_open,
                       can_close);
  }

  // "~~" strikethrough, "~" subscript, "^" superscript, "==" highlight: runs
  // of exactly that length pair with a run of the same length; anything else
  // is text. Strikethrough and highlights follow the flanking rules; a sub-
  // or superscript only holds no white space, so a single run opens before
  // anything but white space and closes after it, punctuation or not
  // ("2^-1^").
  void handle_tilde_or_caret() {
    const char c = text_[pos_];
    const std::size_t end = run_end(pos_);
    const std::size_t length = end - pos_;
    bool can_open = false;
    bool can_close = false;
    if (length == 2 && (c == '~' ? options_.has(Options::Strikethrough)
                                 : c == '=' && options_.has(Options::Highlights))) {
      const Flanking f = flanking(pos_, end);
      can_open = f.left;
      can_close = f.right;
    } else if (length == 1 && c != '=' &&
               options_.has(c == '~' ? Options::Subscript : Options::Superscript)) {
      can_open = !is_unicode_whitespace(code_point_at(text_, end));
      can_close = !is_unicode_whitespace(code_point_before(text_, pos_));
    }
    if (!can_open && !can_close) {
      pos_ = end;
      return;
    }
    push_delimiter_run(ItemKind::Delimiter, end, text_.substr(pos_, length), can_open, can_close);
  }

  // "%%" opens a comment up to the next "%%"; with none, the comment hides
  // the rest of the text and of the document.
  // Out of the main loop, as it is rare: inlined, it would crowd the common
  // handlers out of it.
  [[gnu::noinline]] void handle_percent() {
    if (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '%' || !options_.has(Options::Comments)) {
      ++pos_;
      return;
    }
    const std::size_t close = comment_end_search_.find(text_, pos_ + 2);
    const std::size_t after = close == std::string_view::npos ? text_.size() : close + 2;
    // A comment that ends the text takes the white space before it along.
    std::size_t end = pos_;
    if (skip_whitespace(text_, after) == text_.size()) {
      while (end > text_start_ && is_space_or_tab(text_[end - 1])) {
        --end;
      }
    }
    flush_text(end);
    doc_.hide_rest = doc_.hide_rest || close == std::string_view::npos;
    // So does one that opens it, with the white space after it.
    const bool opens = pos_ == 0;
    resume_at(skip_whitespace(text_, after) == text_.size() || opens ? skip_whitespace(text_, after)
                                                                     : after);
  }

  // An image description becomes an alt attribute: its text stays as written.
  bool smart_punctuation_here() const {
    return options_.has(Options::SmartPunctuation) && open_images_ == 0;
  }

  // Straight quotes become curly ones; a quote that closes nothing is an
  // apostrophe or a closing quote, as CommonMark's smart punctuation reads them.
  void handle_quote() {
    if (!smart_punctuation_here()) {
      ++pos_;
      return;
    }
    const char c = text_[pos_];
    if (c == '\'' && !single_quote_openers_ && pos_ > 0 && is_ascii_alnum(text_[pos_ - 1])) {
      // After a letter or a digit it can close and not open; with no quote
      // open before, it is an apostrophe: text at once, no delimiter to pair.
      flush_text(pos_);
      add_final<ItemKind::Text>(RIGHT_SINGLE_QUOTE);
      resume_at(pos_ + 1);
      return;
    }
    const Flanking f = flanking(pos_, pos_ + 1);
    const char before = pos_ > 0 ? text_[pos_ - 1] : '\n';
    const bool can_open = f.left && !f.right && before != ']' && before != ')';
    const bool can_close = f.right;
    const std::string_view text =
        c == '\'' ? RIGHT_SINGLE_QUOTE : (can_close ? RIGHT_DOUBLE_QUOTE : LEFT_DOUBLE_QUOTE);
    if (!can_open && !can_close) {
      flush_text(pos_);
      add_final<ItemKind::Text>(text);
      resume_at(pos_ + 1);
      return;
    }
    single_quote_openers_ = single_quote_openers_ || (c == '\'' && can_open);
    push_delimiter_run(ItemKind::Text, pos_ + 1, text, can_open, can_close);
  }

  // "--" an en dash, "---" an em dash; longer runs split as evenly as they can.
  void handle_hyphens() {
    const std::size_t end = run_end(pos_);
    const std::size_t count = end - pos_;
    if (!smart_punctuation_here() || count < 2) {
      pos_ = end;
      return;
    }
    std::size_t ems = 0;
    std::size_t ens = 0;
    if (count % 3 == 0) {
      ems = count / 3;
    } else if (count % 2 == 0) {
      ens = count / 2;
    } else if (count % 3 == 2) {
      ems = (count - 2) / 3;
      ens = 1;
    } else {
      ems = (count - 4) / 3;
      ens = 2;
    }
    flush_text(pos_);
    if (count <= 3) { // the usual "--" and "---" need no copy
      add_final<ItemKind::Text>(count == 2 ? EN_DASH : EM_DASH);
      resume_at(end);
      return;
    }
    std::string dashes;
    for (std::size_t i = 0; i < ems; ++i) {
      dashes.append(EM_DASH);
    }
    for (std::size_t i = 0; i < ens; ++i) {
      dashes.append(EN_DASH);
    }
    add_final<ItemKind::Text>(doc_.walk_arena.store(dashes));
    resume_at(end);
  }

  void handle_dots() {
    if (!smart_punctuation_here() || text_.substr(pos_, 3) != "...") {
      ++pos_;
      return;
    }
    flush_text(pos_);
    add_final<ItemKind::Text>(ELLIPSIS);
    resume_at(pos_ + 3);
  }

  // The first '$' from `from` on that may close inline math: not after white
  // space or a backslash, not before a digit. Searches go left to right, so
  // the last answer (or its absence) serves every later search it covers.
  std::size_t find_inline_math_closer(std::size_t from) {
    if (no_inline_math_closer_) {
      return std::string_view::npos;
    }
    if (inline_math_closer_ != std::string_view::npos && inline_math_closer_ >= from) {
      return inline_math_closer_;
    }
    for (std::size_t at = text_.find('$', from); at != std::string_view::npos;
         at = text_.find('$', at + 1)) {
      const char before = text_[at - 1];
      const bool digit_after = at + 1 < text_.size() && is_ascii_digit(text_[at + 1]);
      if (!is_ascii_whitespace(before) && before != '\\' && !digit_after) {
        inline_math_closer_ = at;
        return at;
      }
    }
    no_inline_math_closer_ = true;
    return std::string_view::npos;
  }

  // "$inline$" and "$$display$$"; the contents are raw, like code.
  void handle_dollar() {
    if (!options_.has(Options::Math)) {
      ++pos_;
      return;
    }
    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '$') {
      const std::size_t closer = display_math_end_.find(text_, pos_ + 2);
      if (closer == std::string_view::npos || closer == pos_ + 2) {
        pos_ = run_end(pos_);
        return;
      }
      flush_text(pos_);
      add_final<ItemKind::DisplayMath>(
          without_indents(doc_.walk_arena, text_.substr(pos_ + 2, closer - pos_ - 2), '\n'));
      resume_at(closer + 2);
      return;
    }
    if (pos_ + 1 >= text_.size() || is_ascii_whitespace(text_[pos_ + 1])) {
      ++pos_;
      return;
    }
    const std::size_t closer = find_inline_math_closer(pos_ + 2);
    if (closer == std::string_view::npos) {
      ++pos_;
      return;
    }
    flush_text(pos_);
    add_final<ItemKind::InlineMath>(
        without_indents(doc_.walk_arena, text_.substr(pos_ + 1, closer - pos_ - 1), '\n'));
    resume_at(closer + 1);
  }

  // The length of a footnote reference at `at`, or 0.
  [[nodiscard]] std::size_t footnote_reference_at(std::size_t at) const {
    if (!options_.has(Options::Footnotes) || at + 1 >= text_.size() || text_[at + 1] != '^') {
      return 0;
    }
    return footnote_label_length(text_.substr(at));
  }

  // "[^label]": a reference, whether or not the label is defined.
  bool try_footnote_reference() {
    const std::size_t length = footnote_reference_at(pos_);
    if (length == 0) {
      return false;
    }
    flush_text(pos_);
    add_final<ItemKind::FootnoteReference>(text_.substr(pos_ + 2, length - 3));
    resume_at(pos_ + length);
    return true;
  }

  // "[[target]]" and "[[target|text]]" at `pos_` (the first '['); the target
  // is taken as written, the text after the bar is parsed on its own.
  bool try_wiki_link(bool image) {
    if (!options_.has(Options::WikiLinks) || nested_ || text_.substr(pos_, 2) != "[[") {
      return false;
    }
    const std::size_t target_begin = pos_ + 2;
    std::size_t target_end = target_begin;
    while (target_end < text_.size() && text_[target_end] != '|' && text_[target_end] != '[' &&
           text_[target_end] != ']' && text_[target_end] != '\n') {
      ++target_end;
    }
    const std::string_view target = text_.substr(target_begin, target_end - target_begin);
    if (target_end >= text_.size() || target.find_first_not_of(" \t") == std::string_view::npos) {
      return false;
    }
    const bool has_bar = text_[target_end] == '|';
    const std::size_t close = has_bar ? wiki_end_.find(text_, target_end + 1) : target_end;
    if (close == std::string_view::npos || text_.substr(close, 2) != "]]") {
      return false;
    }
    // An empty text would make an invisible link: the target shows instead.
    const std::string_view link_text =
        has_bar ? text_.substr(target_end + 1, close - target_end - 1) : std::string_view();
    const bool has_text = link_text.find_first_not_of(" \t") != std::string_view::npos;
    const Tag tag = Tag::link(image, has_text ? LinkType::WikiWithText : LinkType::Wiki,
                              text_.substr(target_begin, target_end - target_begin));
    const std::size_t start = image ? pos_ - 1 : pos_;
    pos_ = start;
    flush_text(start);
    const auto link = static_cast<std::uint32_t>(links_.size());
    links_.push_back(tag);
    item(push(ItemKind::LinkStart)).link = link;
    if (has_text) {
      if (!nested_parser_) {
        nested_parser_ = std::make_unique<Impl>(doc_, references_, true);
      }
      std::vector<Event> events;
      nested_parser_->run(link_text, events);
      Item &nested = item(push(ItemKind::Nested));
      nested.link = static_cast<std::uint32_t>(nested_events_.size());
      nested_events_.append(events);
      nested.nested_end = static_cast<std::uint32_t>(nested_events_.size());
    } else {
      push(ItemKind::Text, tag.destination());
    }
    item(push(ItemKind::LinkEnd)).link = link;
    if (!image) {
      inactive_below_ = brackets_.size(); // no link inside a link
    }
    resume_at(close + 2);
    return true;
  }

  void push_delimiter(std::uint32_t item) {
    const auto index = static_cast<std::uint32_t>(delimiters_.size());
    delimiters_.push_back(Delimiter{item, last_delimiter_, NONE});
    if (last_delimiter_ != NONE) {
      delimiters_[last_delimiter_].next = index;
    } else {
      first_delimiter_ = index;
    }
    last_delimiter_ = index;
  }

  void unlink_delimiter(std::uint32_t index) {
    link_delimiters(delimiters_[index].prev, delimiters_[index].next);
  }

  // Makes `right` follow `left` on the stack (either NONE at its ends).
  void link_delimiters(std::uint32_t left, std::uint32_t right) {
    if (left != NONE) {
      delimiters_[left].next = right;
    } else {
      first_delimiter_ = right;
    }
    if (right != NONE) {
      delimiters_[right].prev = left;
    } else {
      last_delimiter_ = left;
    }
  }

  static std::size_t bottom_key(const Item &closer) {
    // The delimiter characters numbered from 0, by a table: a search of
    // them would be a call for each closer.
    static constexpr std::array<std::uint8_t, 256> CHARACTER = [] {
      std::array<std::uint8_t, 256> numbers{};
      std::uint8_t number = 0;
      for (const char c : std::string_view("*_~^\"'=")) {
        numbers[static_cast<unsigned char>(c)] = number++;
      }
      return numbers;
    }();
    const std::size_t character = CHARACTER[static_cast<unsigned char>(closer.character)];
    return (character * 2 + (closer.can_open ? 1 : 0)) * 3 + closer.length % 3;
  }

  // Whether an opener and a closer of the same character make a pair.
  bool can_pair(const Item &opening, const Item &closing) const {
    switch (closing.character) {
    case '*':
    case '_':
      // The rule of three: "*a**" is no pair when one run could do both.
      return !((closing.can_open || opening.can_close) &&
               (opening.length + closing.length) % 3 == 0 &&
               !(opening.length % 3 == 0 && closing.length % 3 == 0));
    case '=':
      return true; // both are two long
    case '~':
    case '^':
      return opening.length == closing.length &&
             (closing.length == 2 || no_white_space_between(opening, closing));
    default: // quotes
      return true;
    }
  }

  // Sub- and superscripts hold no unescaped white space.
  bool no_white_space_between(const Item &opening, const Item &closing) const {
    const auto begin =
        static_cast<std::size_t>(opening.text.data() - text_.data()) + opening.length;
    const auto end = static_cast<std::size_t>(closing.text.data() - text_.data());
    for (std::size_t i = begin; i < end; ++i) {
      if (is_unicode_whitespace(code_point_at(text_, i)) && text_[i - 1] != '\\') {
        return false;
      }
      if (text_[i] == '\n') {
        i = skip_spaces(text_, i + 1) - 1; // the next line's indentation is no part of it
      }
    }
    return true;
  }

  static TagKind pair_kind(const Item &closing, std::uint32_t used) {
    switch (closing.character) {
    case '~':
      return used == 2 ? TagKind::Strikethrough : TagKind::Subscript;
    case '^':
      return TagKind::Superscript;
    case '=':
      return TagKind::Highlight;
    default:
      return used == 2 ? TagKind::Strong : TagKind::Emphasis;
    }
  }

  void add_match(std::uint32_t opener_item, std::uint32_t closer_item, TagKind kind) {
    const auto index = static_cast<std::uint32_t>(matches_.size());
    matches_.push_back(Match{kind});
    Item &closer = item(closer_item);
    if (closer.first_close == NONE) {
      closer.first_close = index;
    } else {
      matches_[closer.last_close].next_close = index;
    }
    closer.last_close = index;
    Item &opener = item(opener_item);
    matches_[index].next_open = opener.first_open;
    opener.first_open = index;
  }

  // Pairs the delimiter runs from `bottom` on (delimiter indices grow with
  // their position in the text), then drops them from the stack.
  void process_emphasis(std::uint32_t bottom) {
    if (last_delimiter_ == NONE || last_delimiter_ < bottom) {
      return; // none to pair (most links hold no emphasis), none to drop
    }
    OpenersBottom openers_bottom{};
    openers_bottom.fill(bottom);
    pair_from(bottom, bottom, openers_bottom, NONE);
    while (last_delimiter_ != NONE && last_delimiter_ >= bottom) {
      last_delimiter_ = delimiters_[last_delimiter_].prev;
    }
    if (last_delimiter_ != NONE) {
      delimiters_[last_delimiter_].next = NONE;
    } else {
      first_delimiter_ = NONE;
    }
  }

  // Tries the closers on the stack from `from` up to `limit` (excluded) on
  // the openers back to `bottom`.
  void pair_from(std::uint32_t from, std::uint32_t bottom, OpenersBottom &openers_bottom,
                 std::uint32_t limit) {
    std::uint32_t closer = last_delimiter_;
    if (closer == NONE || closer < from) {
      return;
    }
    if (first_delimiter_ >= from) {
      // All of the stack (a text's runs, paired at its end): no walk back
      // to its start, a load after a load.
      closer = first_delimiter_;
    }
    while (delimiters_[closer].prev != NONE && delimiters_[closer].prev >= from) {
      closer = delimiters_[closer].prev;
    }
    while (closer != NONE && closer < limit) {
      Item &closing = item(delimiters_[closer].item);
      if (!closing.can_close) {
        closer = delimiters_[closer].next;
        continue;
      }
      const std::size_t key = bottom_key(closing);
      std::uint32_t opener = delimiters_[closer].prev;
      bool found = false;
      while (opener != NONE && opener >= bottom && opener >= openers_bottom[key]) {
        const Item &opening = item(delimiters_[opener].item);
        if (opening.can_open && opening.character == closing.character &&
            can_pair(opening, closing)) {
          found = true;
          break;
        }
        opener = delimiters_[opener].prev;
      }
      if (!found) {
        openers_bottom[key] = closer;
        bottoms_raised_ = true;
        const std::uint32_t next = delimiters_[closer].next;
        if (!closing.can_open) {
          unlink_delimiter(closer);
        }
        closer = next;
        continue;
      }
      Item &opening = item(delimiters_[opener].item);
      if (closing.character == '"' || closing.character == '\'') {
        const bool single = closing.character == '\'';
        opening.text = single ? LEFT_SINGLE_QUOTE : LEFT_DOUBLE_QUOTE;
        closing.text = single ? RIGHT_SINGLE_QUOTE : RIGHT_DOUBLE_QUOTE;
        const std::uint32_t next = delimiters_[closer].next;
        unlink_delimiter(opener);
        unlink_delimiter(closer);
        closer = next;
        continue;
      }
      std::uint32_t used = (closing.remaining >= 2 && opening.remaining >= 2) ? 2 : 1;
      if (closing.character == '~' || closing.character == '^' || closing.character == '=') {
        used = closing.remaining;
      }
      opening.remaining -= used;
      closing.remaining -= used;
      add_match(delimiters_[opener].item, delimiters_[closer].item, pair_kind(closing, used));
      // Runs between the pair can no longer match anything; a run used up
      // leaves the stack. Linked at once from the neighbours read before, so
      // that nothing just written is read again.
      const std::uint32_t left = opening.remaining == 0 ? delimiters_[opener].prev : opener;
      if (closing.remaining == 0) {
        const std::uint32_t next = delimiters_[closer].next;
        link_delimiters(left, next);
        closer = next;
      } else {
        link_delimiters(left, closer);
      }
    }
  }

  void open_bracket(bool image) {
    const std::size_t length = image ? 2 : 1;
    if (bracket_end_.find(text_, pos_ + length) == std::string_view::npos) {
      // Nothing can close it: it is text, and what follows need not be held
      // back in case it became a link.
      pos_ += length;
      return;
    }
    flush_text(pos_);
    const std::uint32_t item = push(ItemKind::Bracket, text_.substr(pos_, length));
    if (!brackets_.empty()) {
      brackets_.back().bracket_after = true;
    }
    open_images_ += image ? 1 : 0;
    brackets_.push_back(
        Bracket{item, static_cast<std::uint32_t>(delimiters_.size()), pos_ + length, image});
    resume_at(pos_ + length);
  }

  void pop_bracket() {
    if (brackets_.back().image) {
      --open_images_;
    }
    brackets_.pop_back();
    inactive_below_ = std::min(inactive_below_, brackets_.size());
  }

  // "(destination "title")" after the closing bracket at `at`.
  std::optional<std::size_t> parse_inline_link(std::size_t at, LinkParts &link) {
    std::size_t i = skip_whitespace(text_, at + 1);
    if (i < text_.size() && text_[i] == ')') {
      return i + 1;
    }
    const std::optional<Span> destination = scan_destination(text_, i);
    if (!destination) {
      return std::nullopt;
    }
    link.destination = resolve_escapes(doc_.walk_arena, destination->text);
    i = destination->end;
    const std::size_t title_at = skip_whitespace(text_, i);
    if (title_at != i && title_at < text_.size() && text_[title_at] != ')') {
      const std::optional<Span> title = scan_title(text_, title_at);
      if (!title) {
        return std::nullopt;
      }
      link.title =
          resolve_escapes(doc_.walk_arena, without_indents(doc_.walk_arena, title->text, '\n'));
      i = title->end;
    }
    i = skip_whitespace(text_, i);
    if (i >= text_.size() || text_[i] != ')') {
      return std::nullopt;
    }
    return i + 1;
  }

  // A reference after the closing bracket at `at`: "[label]", "[]" or none.
  std::optional<std::size_t> parse_reference(std::size_t at, const Bracket &opener,
                                             LinkParts &link) {
    std::string_view label;
    std::size_t end = at + 1;
    // A footnote reference after the brackets is no label of theirs.
    const std::optional<Span> following =
        footnote_reference_at(at + 1) != 0 ? std::nullopt : scan_label(text_, at + 1);
    if (following && !following->text.empty()) {
      label = following->text;
      link.type = LinkType::Reference;
      end = following->end;
    } else {
      if (opener.bracket_after) {
        return std::nullopt;
      }
      label = text_.substr(opener.text_begin, at - opener.text_begin);
      if (following) {
        link.type = LinkType::Collapsed;
        end = at + 3;
      } else {
        link.type = LinkType::Shortcut;
      }
    }
    if (label.size() > MAX_LABEL_LENGTH || is_blank_label(label)) {
      return std::nullopt;
    }
    const LinkDefinition *const definition = references_.find(label);
    if (definition == nullptr) {
      return std::nullopt;
    }
    link.destination = definition->destination;
    link.title = definition->title;
    link.id = without_indents(doc_.walk_arena, label, '\n');
    return end;
  }

  void close_bracket() {
    if (brackets_.empty()) {
      ++pos_;
      return;
    }
    const Bracket opener = brackets_.back();
    // A wiki link's text holds no link of its own.
    const bool active = opener.image || (!nested_ && brackets_.size() - 1 >= inactive_below_);
    if (!active) {
      pop_bracket();
      ++pos_;
      return;
    }
    LinkParts parts;
    std::optional<std::size_t> end;
    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '(') {
      end = parse_inline_link(pos_ + 1, parts);
    }
    if (!end) {
      parts = LinkParts{};
      end = parse_reference(pos_, opener, parts);
    }
    if (!end) {
      pop_bracket();
      ++pos_;
      return;
    }
    flush_text(pos_);
    if (write_link(opener, parts)) {
      resume_at(*end);
      return;
    }
    const auto link = static_cast<std::uint32_t>(links_.size());
    links_.push_back(Tag::link(opener.image, parts.type, parts.destination, parts.title, parts.id));
    item(opener.item).kind = ItemKind::LinkStart;
    item(opener.item).link = link;
    item(push(ItemKind::LinkEnd)).link = link;
    process_emphasis(opener.first_delimiter);
    pop_bracket();
    if (!opener.image) {
      // No link inside a link: every '[' still open is now plain text.
      inactive_below_ = brackets_.size();
    }
    resume_at(*end);
  }

  // The commonest link, alone with all before it written and no delimiter
  // run on the stack: nothing after it can change it, so it is written as
  // soon as it closes, its ends as events with no item of their own.
  bool write_link(const Bracket &opener, const LinkParts &parts) {
    // As many as the items the link would write (its end's included): the
    // events handed out at once stay as few as by a drain.
    const std::size_t unwritten = items_.size() - opener.item + 1;
    if (brackets_.size() != 1 || emitted_ != opener.item || first_delimiter_ != NONE ||
        unwritten > DRAIN_ITEMS) {
      return false;
    }
    const Tag tag = Tag::link(opener.image, parts.type, parts.destination, parts.title, parts.id);
    add_tag(EventKind::Start, tag);
    emitted_ = opener.item + 1;
    emit(static_cast<std::uint32_t>(items_.size()));
    add_tag(EventKind::End, tag);
    drain_at_ -= static_cast<std::ptrdiff_t>(unwritten);
    items_.release_below(emitted_);
    pop_bracket(); // no bracket left open, none left to make text
    write_through_ = true;
    return true;
  }

  std::size_t scan_raw_html(std::size_t at) {
    const std::string_view rest = text_.substr(at);
    if (rest.starts_with("<!--")) {
      if (rest.starts_with("<!-->")) {
        return 5;
      }
      if (rest.starts_with("<!--->")) {
        return 6;
      }
      const std::size_t end = comment_end_.find(text_, at + 4);
      return end == std::string_view::npos ? 0 : end + 3 - at;
    }
    if (rest.starts_with("<![CDATA[")) {
      const std::size_t end = cdata_end_.find(text_, at + 9);
      return end == std::string_view::npos ? 0 : end + 3 - at;
    }
    if (rest.starts_with("<!") && rest.size() > 2 && is_ascii_letter(rest[2])) {
      const std::size_t end = declaration_end_.find(text_, at + 2);
      return end == std::string_view::npos ? 0 : end + 1 - at;
    }
    if (rest.starts_with("<?")) {
      const std::size_t end = instruction_end_.find(text_, at + 2);
      return end == std::string_view::npos ? 0 : end + 2 - at;
    }
    if (rest.starts_with("</")) {
      return scan_closing_tag(text_, at);
    }
    return scan_open_tag(text_, at);
  }

  void push_autolink(std::size_t length, LinkType type) {
    flush_text(pos_);
    const std::string_view destination = text_.substr(pos_ + 1, length - 2);
    const auto link = static_cast<std::uint32_t>(links_.size());
    links_.push_back(Tag::link(false, type, destination));
    item(push(ItemKind::LinkStart)).link = link;
    push(ItemKind::Text, destination);
    item(push(ItemKind::LinkEnd)).link = link;
    resume_at(pos_ + length);
  }

  void handle_angle_bracket() {
    if (const std::size_t length = scan_autolink_uri(text_, pos_)) {
      push_autolink(length, LinkType::Autolink);
    } else if (const std::size_t email = scan_autolink_email(text_, pos_)) {
      push_autolink(email, LinkType::Email);
    } else if (const std::size_t html = scan_raw_html(pos_)) {
      flush_text(pos_);
      add_final<ItemKind::InlineHtml>(
          without_indents(doc_.walk_arena, text_.substr(pos_, html), '\n'));
      resume_at(pos_ + html);
    } else {
      ++pos_;
    }
  }

  void handle_entity() {
    const CharacterReference reference = read_entity(text_.substr(pos_), scratch_);
    if (reference.length == 0) {
      ++pos_;
      return;
    }
    flush_text(pos_);
    // A named reference's text is in the static table: no copy of it is kept.
    add_final<ItemKind::Text>(text_[pos_ + 1] == '#' ? doc_.walk_arena.store(reference.text)
                                                     : reference.text);
    resume_at(pos_ + reference.length);
  }

  // Consecutive text comes out as one run.
  void add_text(std::string_view piece) { run_.add(piece, doc_.walk_arena); }

  void flush_run() {
    if (!run_.empty()) {
      Event &event = out_->emplace_back();
      event.text = run_.take(doc_.walk_arena);
    }
  }

  // A new event at the end of the output, made there rather than copied in.
  Event &add_event(EventKind kind, std::string_view text = {}) {
    flush_run();
    Event &event = out_->emplace_back();
    event.kind = kind;
    event.text = text;
    return event;
  }

  void add_tag(EventKind kind, const Tag &tag) { add_event(kind).tag = tag; }

  void add_emphasis(EventKind kind, TagKind emphasis) { add_event(kind).tag = Tag(emphasis); }

  // Writes the items up to `end` (excluded) that are not written yet. Text
  // at the end stays in the run: more may join it.
  void emit(std::uint32_t end) {
    if (emitted_ >= end) {
      return;
    }
    // Writing adds no item, so the items stay where they are; walked through
    // a span, they are not looked up anew in the records at each step.
    for (const Item &item : items_.range(emitted_, end)) {
      // Text, the commonest, by a branch of its own: the jump of the switch
      // mispredicts more.
      if (item.kind == ItemKind::Text) {
        add_text(item.text);
        continue;
      }
      switch (item.kind) {
      case ItemKind::Text:
      case ItemKind::Bracket:
        add_text(item.text);
        break;
      case ItemKind::Code:
      case ItemKind::InlineHtml:
      case ItemKind::SoftBreak:
      case ItemKind::HardBreak:
      case ItemKind::InlineMath:
      case ItemKind::DisplayMath:
      case ItemKind::FootnoteReference:
        // One event of the item's text (none for a break), from one place.
        add_event(EVENT_OF_ITEM[static_cast<std::size_t>(item.kind)], item.text);
        break;
      case ItemKind::Delimiter:
        for (std::uint32_t m = item.first_close; m != NONE; m = matches_[m].next_close) {
          add_emphasis(EventKind::End, matches_[m].kind);
        }
        if (item.remaining > 0) {
          add_text(item.text.substr(0, item.remaining));
        }
        for (std::uint32_t m = item.first_open; m != NONE; m = matches_[m].next_open) {
          add_emphasis(EventKind::Start, matches_[m].kind);
        }
        break;
      case ItemKind::LinkStart:
        add_tag(EventKind::Start, links_[item.link]);
        break;
      case ItemKind::LinkEnd:
        // Links end in the order of their numbers, after their starts.
        add_tag(EventKind::End, links_[item.link]);
        links_.release_below(item.link + 1);
        break;
      case ItemKind::Nested:
        flush_run();
        {
          const std::span<const Event> events = nested_events_.range(item.link, item.nested_end);
          out_->insert(out_->end(), events.begin(), events.end());
          nested_events_.release_below(item.nested_end);
          break;
        }
      }
    }
    emitted_ = end;
  }

  Document &doc_;
  References &references_;
  Options options_;
  bool nested_; // parsing a wiki link's text: no wiki link inside
  ByteSet specials_;
  SpecialSearch search_; // of the bytes of `specials_` in `text_`
  std::string_view text_;
  std::vector<Event> *out_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t text_start_ = 0;

  // The items of the text, numbered from 0; those before `emitted_` are
  // written out and let go.
  Records<Item> items_;
  std::uint32_t emitted_ = 0;
  // Items not yet written that make a drain worth trying, less the events
  // written at once since the last (see add_final).
  std::ptrdiff_t drain_at_ = DRAIN_ITEMS;
  std::vector<Match> matches_;
  std::vector<Delimiter> delimiters_;
  std::uint32_t first_delimiter_ = NONE;
  std::uint32_t last_delimiter_ = NONE;
  std::uint32_t paired_to_ = 0; // closers before this delimiter have been tried
  OpenersBottom openers_bottom_{};
  bool bottoms_raised_ = false; // a bottom may be above 0
  std::size_t compact_delimiters_at_ = COMPACT_SIZE;
  std::size_t compact_matches_at_ = COMPACT_SIZE;
  bool write_through_ = true;         // nothing is open, and every item is written
  bool read_to_end_ = false;          // every item is known, only their writing is left
  bool plain_ = false;                // `text_` is all plain text, written whole
  bool single_quote_openers_ = false; // a "'" that may open was pushed since the last clearing
  std::vector<Bracket> brackets_;
  std::size_t open_images_ = 0;    // image descriptions being read: no smart punctuation there
  std::size_t inactive_below_ = 0; // non-image brackets below this index are text
  // Link tags, and the events of wiki texts below, numbered in the order of
  // the items written last of those that use each (a link's end, a wiki
  // text), so that those written can go.
  Records<Tag> links_;

  // Backtick run length -> last position: the short runs (nearly all) in
  // an array, as a map would hash each one; the others in the map.
  std::array<std::size_t, 8> last_short_run_ = [] {
    std::array<std::size_t, 8> runs{};
    runs.fill(std::string_view::npos);
    return runs;
  }();
  std::unordered_map<std::size_t, std::size_t> last_run_;
  bool code_spans_ = false; // a backtick run has been searched for since the reset
  bool scanned_to_end_ = false;
  ForwardSearch comment_end_{"-->"};
  ForwardSearch cdata_end_{"]]>"};
  ForwardSearch declaration_end_{">"};
  ForwardSearch instruction_end_{"?>"};
  std::string scratch_;
  TextRun run_;
  std::size_t inline_math_closer_ = std::string_view::npos;
  bool no_inline_math_closer_ = false;
  ForwardSearch display_math_end_{"$$"};
  ForwardSearch wiki_end_{"]]"};
  ForwardSearch comment_end_search_{"%%"};
  ForwardSearch bracket_end_{"]"};
  std::unique_ptr<Impl> nested_parser_;
  Records<Event> nested_events_;
};

InlineParser::InlineParser(Document &document, References &references)
    : impl_(std::make_unique<Impl>(document, references, false)) {}
InlineParser::~InlineParser() = default;

void InlineParser::parse(std::string_view content, std::vector<Event> &out) {
  impl_->run(content, out);
}

void InlineParser::start(std::string_view content) {
  impl_->start(content);
}

bool InlineParser::resume(std::vector<Event> &out) {
  return impl_->resume(out);
}

} // namespace markdown::detail
