// Link reference definitions: their syntax, their reading from the start of
// a paragraph, and the lookup of a label, which may read the document on.
#include "references.hpp"

#include <algorithm>
#include <string>

#include "document.hpp"
#include "entities.hpp"
#include "scan.hpp"
#include "scanners.hpp"
#include "unicode.hpp"

namespace markdown::detail {
namespace {

// Whether a line of `label` but its first opens with '>' (after white
// space): there it may be a quote's marker, no part of the label. Other
// containers go on with indentation, which is white space in a label.
bool has_quote_marker(std::string_view label) {
  for (std::size_t at = label.find_first_of("\n\r"); at != std::string_view::npos;
       at = label.find_first_of("\n\r", at + 1)) {
    const std::size_t first = label.find_first_not_of(" \t\n\r", at);
    if (first != std::string_view::npos && label[first] == '>') {
      return true;
    }
  }
  return false;
}

// Whether a link reference definition may start right after `c`: a line
// end, white space, or the end of a quote's, a definition's or a
// footnote's marker.
bool may_precede_definition(char c) {
  return c == '\n' || c == '\r' || c == ' ' || c == '\t' || c == '>' || c == ':';
}

// Whether an odd number of backslashes stands right before `at`.
bool is_escaped(std::string_view text, std::size_t at) {
  std::size_t backslashes = 0;
  while (at > backslashes && text[at - backslashes - 1] == '\\') {
    ++backslashes;
  }
  return backslashes % 2 == 1;
}

} // namespace

std::string_view without_indents(Arena &arena, std::string_view text, char line_feed) {
  std::size_t at = text.find('\n');
  bool needed = false;
  for (; at != std::string_view::npos && !needed; at = text.find('\n', at + 1)) {
    needed = line_feed != '\n' || (at + 1 < text.size() && is_space_or_tab(text[at + 1]));
  }
  if (!needed) {
    return text;
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back(line_feed);
    while (i + 1 < text.size() && is_space_or_tab(text[i + 1])) {
      ++i;
    }
  }
  return arena.store(out);
}

std::optional<Span> scan_destination(std::string_view text, std::size_t at) {
  if (at < text.size() && text[at] == '<') {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\\' && i + 1 < text.size() && is_ascii_punctuation(text[i + 1])) {
        ++i;
      } else if (c == '>') {
        return Span{i + 1, text.substr(at + 1, i - at - 1)};
      } else if (c == '<' || c == '\n') {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }
  int depth = 0;
  std::size_t i = at;
  while ((i = find_space_control_or<'\\', '(', ')'>(text, i)) < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\' && i + 1 < text.size() && is_ascii_punctuation(text[i + 1])) {
      i += 2;
      continue;
    }
    if (c == '(') {
      if (++depth > MAX_PARENTHESIS_DEPTH) {
        return std::nullopt;
      }
    } else if (c == ')') {
      if (depth == 0) {
        break;
      }
      --depth;
    } else if (c <= ' ' || c == 0x7F) {
      break;
    }
    ++i;
  }
  if (depth != 0 || i == at) {
    return std::nullopt;
  }
  return Span{i, text.substr(at, i - at)};
}

std::optional<Span> scan_title(std::string_view text, std::size_t at) {
  if (at >= text.size()) {
    return std::nullopt;
  }
  const char open = text[at];
  const char close = open == '(' ? ')' : open;
  if (open != '"' && open != '\'' && open != '(') {
    return std::nullopt;
  }
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && is_ascii_punctuation(text[i + 1])) {
      ++i;
    } else if (c == close) {
      return Span{i + 1, text.substr(at + 1, i - at - 1)};
    } else if (open == '(' && c == '(') {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<Span> scan_label(std::string_view text, std::size_t at) {
  if (at >= text.size() || text[at] != '[') {
    return std::nullopt;
  }
  const char *const begin = text.data();
  // A closing bracket further on would close a label too long.
  const char *const end = begin + std::min(text.size(), at + MAX_LABEL_LENGTH + 2);
  for (const char *p = begin + at + 1; p < end;) {
    p = find_byte_of<'[', ']', '\\'>(begin, p, end);
    if (p == end || *p == '[') {
      return std::nullopt;
    }
    if (*p == ']') {
      const auto close = static_cast<std::size_t>(p - begin);
      return Span{close + 1, text.substr(at + 1, close - at - 1)};
    }
    const bool escapes = p + 1 < begin + text.size() && is_ascii_punctuation(p[1]);
    p += escapes ? 2 : 1;
  }
  return std::nullopt;
}

std::size_t footnote_label_length(std::string_view text) {
  if (text.size() < 4 || text[0] != '[' || text[1] != '^') {
    return 0;
  }
  for (std::size_t i = 2; i < text.size() && i <= MAX_LABEL_LENGTH + 2; ++i) {
    const char c = text[i];
    if (c == ']') {
      return i == 2 ? 0 : i + 1;
    }
    if (c == '[' || is_ascii_whitespace(c)) {
      return 0;
    }
  }
  return 0;
}

std::string_view resolve_escapes(Arena &arena, std::string_view text) {
  const char *const end = text.data() + text.size();
  if (find_byte_of<'\\', '&'>(text.data(), text.data(), end) == end) {
    return text;
  }
  std::string out;
  out.reserve(text.size());
  std::string numeric;
  // From one backslash or "&" to the next, the bytes between copied whole
  // (a URL's query holds an "&" or two in a long text).
  for (std::size_t i = 0; i < text.size();) {
    const char *const special = find_byte_of<'\\', '&'>(text.data(), text.data() + i, end);
    out.append(text.data() + i, special);
    i = static_cast<std::size_t>(special - text.data());
    if (i == text.size()) {
      break;
    }
    if (text[i] == '\\') {
      if (i + 1 < text.size() && is_ascii_punctuation(text[i + 1])) {
        out.push_back(text[i + 1]);
        i += 2;
      } else {
        out.push_back('\\');
        ++i;
      }
    } else {
      const CharacterReference reference = read_entity(text.substr(i), numeric);
      if (reference.length == 0) {
        out.push_back('&');
        ++i;
      } else {
        out.append(reference.text);
        i += reference.length;
      }
    }
  }
  return arena.store(out);
}

std::size_t parse_link_definitions(Document &document, std::string_view content, bool passes) {
  const auto kept = [&](std::string_view text) {
    return passes ? document.arena.store(text) : text;
  };
  std::size_t consumed = 0;
  while (consumed < content.size()) {
    const std::optional<Span> label = scan_label(content, consumed);
    if (!label || label->end >= content.size() || content[label->end] != ':') {
      break;
    }
    // "[^label]: ..." is a footnote's, never a link's; "[^]" and "[^a b]"
    // are no footnote labels.
    if (document.options.has(Options::Footnotes) &&
        footnote_label_length(content.substr(consumed)) != 0) {
      break;
    }
    std::size_t i = skip_spaces(content, label->end + 1);
    if (i < content.size() && content[i] == '\n') {
      i = skip_spaces(content, i + 1);
    }
    const std::optional<Span> destination = scan_destination(content, i);
    if (!destination) {
      break;
    }
    std::optional<Span> title;
    std::size_t line_end = std::string_view::npos;
    const std::size_t title_at = skip_whitespace(content, destination->end);
    if (title_at != destination->end) {
      title = scan_title(content, title_at);
      if (title) {
        const std::size_t after = skip_spaces(content, title->end);
        if (after == content.size() || content[after] == '\n') {
          line_end = after;
        } else {
          title.reset();
        }
      }
    }
    if (line_end == std::string_view::npos) {
      const std::size_t after = skip_spaces(content, destination->end);
      if (after != content.size() && content[after] != '\n') {
        break;
      }
      line_end = after;
    }
    const std::string key = normalize_label(label->text);
    if (key.empty()) {
      break;
    }
    const std::uint64_t hash = label_hash(key);
    if (document.definitions.find(key, hash) == nullptr) {
      document.definitions.try_emplace(
          key, hash,
          LinkDefinition{
              kept(resolve_escapes(document.arena, destination->text)),
              title ? kept(resolve_escapes(document.arena,
                                           without_indents(document.arena, title->text, '\n')))
                    : std::string_view()});
    }
    // The next line starts after its indentation, which is no part of it.
    consumed = line_end == content.size() ? line_end : skip_spaces(content, line_end + 1);
  }
  return consumed;
}

References::References(Document &document, BlockReader &reader) : doc_(document), reader_(reader) {}

References::~References() = default;

const LinkDefinition *References::find(std::string_view label) {
  normalize_label(label, key_);
  const std::uint64_t hash = label_hash(key_);
  const LinkDefinition *found = doc_.definitions.find(key_, hash);
  if (found == nullptr && !doc_.definitions_complete) {
    found = find_later_definition(key_, hash);
  }
  return found;
}

// Only the part of the document read so far is known, and a definition may
// come later. Most stand a little further down (at the end of a section or
// of a short text): the blocks are read on that far first. Failing that,
// the labels of every "[label]:" further on are read, with where each
// stands, and those of the label are passed in turn: by reading the blocks
// on while it is not too far, else by reading on for definitions alone,
// which costs a block pass of the text up to it. The blocks read ahead
// are held: so many at most.
LinkDefinition *References::find_later_definition(std::string_view key, std::uint64_t hash) {
  const std::size_t start = reader_.position();
  const std::size_t blocks = doc_.blocks.size();
  const std::size_t limit = start + LOOKAHEAD;
  if (!later_labels_read_) {
    if (auto *const found = read_on_for(key, hash, limit, blocks); found != nullptr) {
      return found;
    }
    read_later_labels();
  }
  if (doc_.definitions_complete) {
    return nullptr;
  }
  if (any_later_label_) {
    if (auto *const found = read_on_for(key, hash, limit, blocks); found != nullptr) {
      return found;
    }
    read_all_definitions();
    return doc_.definitions.find(key, hash);
  }
  LaterLabel none{NO_PLACE, NO_PLACE};
  LaterLabel *const later = later_labels_.find(key, hash);
  LaterLabel &places = later != nullptr ? *later : none;
  for (std::size_t place = next_later_place(places); place != std::string_view::npos;
       place = next_later_place(places)) {
    if (place <= start || place - start <= FAR_LOOKAHEAD) {
      if (auto *const found = read_on_for(key, hash, place, blocks); found != nullptr) {
        return found;
      }
      if (doc_.definitions_complete || next_later_place(places) != place) {
        continue;
      }
    }
    if (auto *const found = read_definitions_for(key, hash, place); found != nullptr) {
      return found;
    }
  }
  return nullptr;
}

// Every definition before this place is known.
std::size_t References::definitions_known_to() const {
  std::size_t known = reader_.definitions_known_to();
  if (definition_reader_) {
    known = std::max(known, definition_reader_->definitions_known_to());
  }
  return known;
}

// Where the first place of `label` (or a wild one) ends of those whose
// definitions may be unknown yet, or npos (also once every definition is
// known); the places passed are let go.
std::size_t References::next_later_place(LaterLabel &label) {
  if (doc_.definitions_complete) {
    return std::string_view::npos;
  }
  const std::size_t known = definitions_known_to();
  const auto next = [&](LaterLabel &chain) {
    while (chain.first != NO_PLACE && later_places_[chain.first].end <= known) {
      chain.first = later_places_[chain.first].next;
    }
    return chain.first == NO_PLACE ? std::string_view::npos : later_places_[chain.first].end;
  };
  return std::min(next(label), next(wild_places_));
}

// Reads the blocks on until `key` is defined or every definition up to
// `limit` in the text is known, while fewer than MOST_BLOCKS have been made
// since there were `blocks` and fewer than MOST_BLOCKS_HELD are held.
LinkDefinition *References::read_on_for(std::string_view key, std::uint64_t hash, std::size_t limit,
                                        std::size_t blocks) {
  while (!doc_.definitions_complete && definitions_known_to() <= limit &&
         doc_.blocks.size() - blocks < MOST_BLOCKS &&
         doc_.blocks.size() - doc_.blocks.first() < MOST_BLOCKS_HELD) {
    reader_.read_more();
    if (auto *const found = doc_.definitions.find(key, hash); found != nullptr) {
      return found;
    }
  }
  return nullptr;
}

// Reads on for definitions alone until `key` is defined or every
// definition up to `place` is known.
LinkDefinition *References::read_definitions_for(std::string_view key, std::uint64_t hash,
                                                 std::size_t place) {
  if (!definition_reader_) {
    definition_reader_ = std::make_unique<DefinitionReader>(doc_);
  }
  while (definition_reader_->definitions_known_to() <= place) {
    if (!definition_reader_->read_more()) {
      definition_reader_.reset();
      return doc_.definitions.find(key, hash);
    }
    if (auto *const found = doc_.definitions.find(key, hash); found != nullptr) {
      return found;
    }
  }
  return nullptr;
}

// The labels of every "[label]:" from where definitions may still be
// unread, whatever block they stand in: all the labels that a definition
// further on can have, and more, each with where each of them ends. Too
// many are not worth keeping: then any label may follow. With no
// "[label]:" at all, every definition is known already.
void References::read_later_labels() {
  later_labels_read_ = true;
  const std::string_view source = doc_.source;
  const std::size_t most_labels =
      std::max(MOST_LATER_LABELS, source.size() / TEXT_BYTES_PER_LATER_LABEL);
  std::size_t end = find_pair<']', ':'>(source, doc_.unread_definitions_from);
  if (end == std::string_view::npos) {
    doc_.definitions_complete = true; // every definition holds one
    return;
  }
  std::string later_key;
  for (; end != std::string_view::npos; end = find_pair<']', ':'>(source, end + 2)) {
    std::size_t open = end;
    bool over_lines = false;
    while (open > 0 && end - open <= MAX_LABEL_LENGTH + 1) {
      --open;
      const char c = source[open];
      if ((c == '[' || c == ']') && !is_escaped(source, open)) {
        break;
      }
      over_lines = over_lines || c == '\n' || c == '\r';
    }
    if (later_labels_.size() == most_labels || later_places_.size() == 2 * most_labels) {
      any_later_label_ = true;
      return;
    }
    // A definition opens its line, after indentation and container
    // markers: not after a word, a backtick or a bracket.
    if (source[open] == '[' && (open == 0 || may_precede_definition(source[open - 1]))) {
      const auto place = static_cast<std::uint32_t>(later_places_.size());
      later_places_.push_back({end + 2, NO_PLACE});
      const std::string_view label = source.substr(open + 1, end - open - 1);
      const bool wild = over_lines && has_quote_marker(label);
      if (!wild) {
        normalize_label(label, later_key); // not into key_: it holds the label looked up
      }
      LaterLabel &chain =
          wild ? wild_places_ : *later_labels_.try_emplace(later_key, {NO_PLACE, NO_PLACE}).first;
      if (chain.first == NO_PLACE) {
        chain.first = place;
      } else {
        later_places_[chain.last].next = place;
      }
      chain.last = place;
    }
  }
}

// Reads the document to its end for its definitions alone.
void References::read_all_definitions() {
  if (!definition_reader_) {
    definition_reader_ = std::make_unique<DefinitionReader>(doc_);
  }
  while (definition_reader_->read_more()) {
  }
  definition_reader_.reset();
}

} // namespace markdown::detail
