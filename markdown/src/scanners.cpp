/*
 * Recognises block starts on one line and tags or autolinks in running text, reading bytes forward
 * from a given position and keeping no state between calls. The number html_block_start answers
 * with is the `type` that ends_html_block expects for the lines of that block. scan_open_tag and
 * scan_closing_tag serve inline text and also condition 7 of html_block_start. The private tag
 * helpers return a position instead of a length: getting the start position back means nothing
 * matched, so their callers compare the two.
 */
#include "scanners.hpp"

#include <algorithm>
#include <array>

#include "scan.hpp"

namespace markdown::detail {
namespace {

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Only `text` is folded, so `prefix` must already be lower case. `at` may equal the size of `text`
// but not exceed it, or the unsigned subtraction wraps and the length check passes wrongly.
bool starts_with_ignoring_case(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[at + i]) != prefix[i]) {
      return false;
    }
  }
  return true;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  // The size test has to come first: it keeps the start offset passed on from wrapping below zero.
  return text.size() >= suffix.size() &&
         starts_with_ignoring_case(text, text.size() - suffix.size(), suffix);
}

std::size_t skip_whitespace(std::string_view text, std::size_t at) {
  while (at < text.size() && is_space_tab_or_line_end(text[at])) {
    ++at;
  }
  return at;
}

// Block names of start condition 6, sorted.
constexpr std::array<std::string_view, 62> BLOCK_TAG_NAMES{
    "address",  "article",  "aside",    "base",       "basefont", "blockquote", "body",   "caption",
    "center",   "col",      "colgroup", "dd",         "details",  "dialog",     "dir",    "div",
    "dl",       "dt",       "fieldset", "figcaption", "figure",   "footer",     "form",   "frame",
    "frameset", "h1",       "h2",       "h3",         "h4",       "h5",         "h6",     "head",
    "header",   "hr",       "html",     "iframe",     "legend",   "li",         "link",   "main",
    "menu",     "menuitem", "nav",      "noframes",   "ol",       "optgroup",   "option", "p",
    "param",    "search",   "section",  "summary",    "table",    "tbody",      "td",     "tfoot",
    "th",       "thead",    "title",    "tr",         "track",    "ul"};

bool is_block_tag_name(std::string_view line, std::size_t begin, std::size_t end) {
  // The longest names in the list, such as "blockquote", have 10 letters. A longer name cannot
  // match, and this check also keeps the copy below inside the 10-byte buffer; a longer entry in
  // the list would need both numbers raised.
  if (end - begin > 10) {
    return false;
  }
  std::array<char, 10> name{};
  for (std::size_t i = begin; i < end; ++i) {
    name[i - begin] = lower(line[i]);
  }
  const std::string_view wanted(name.data(), end - begin);
  // The binary search relies on the list being sorted and in lower case; a name added out of order
  // could make others unfindable.
  return std::binary_search(BLOCK_TAG_NAMES.begin(), BLOCK_TAG_NAMES.end(), wanted);
}

std::size_t scan_tag_name(std::string_view text, std::size_t at) {
  if (at >= text.size() || !is_ascii_letter(text[at])) {
    return at;
  }
  ++at;
  while (at < text.size() &&
         (is_ascii_letter(text[at]) || is_ascii_digit(text[at]) || text[at] == '-')) {
    ++at;
  }
  return at;
}

// An attribute (with its leading white space) at `at`, or `at` itself.
std::size_t scan_attribute(std::string_view text, std::size_t at) {
  std::size_t position = skip_whitespace(text, at);
  // White space is required before an attribute, so in `<a b="c"d>` the scan stops at `d` and the
  // tag is refused.
  if (position == at || position >= text.size()) {
    return at;
  }
  const char first = text[position];
  if (!(is_ascii_letter(first) || first == '_' || first == ':')) {
    return at;
  }
  ++position;
  while (position < text.size() &&
         (is_ascii_letter(text[position]) || is_ascii_digit(text[position]) ||
          text[position] == '_' || text[position] == '.' || text[position] == ':' ||
          text[position] == '-')) {
    ++position;
  }
  // The end of the name is kept before white space is skipped. When no '=' follows, that white
  // space is handed back for the next attribute: in " a b" the first call returns 2 and the second
  // starts at the space before `b`.
  const std::size_t after_name = position;
  position = skip_whitespace(text, position);
  if (position >= text.size() || text[position] != '=') {
    return after_name;
  }
  position = skip_whitespace(text, position + 1);
  if (position >= text.size()) {
    return after_name;
  }
  const char quote = text[position];
  if (quote == '"' || quote == '\'') {
    const std::size_t close = text.find(quote, position + 1);
    // An unclosed quote falls back to the bare name. The caller then meets the '=' where it wants
    // '>' and rejects the whole tag.
    return close == std::string_view::npos ? after_name : close + 1;
  }
  const std::size_t value_begin = position;
  while (position < text.size()) {
    const char c = text[position];
    // A '/' does not end an unquoted value, so in `<a b=c/>` the value is "c/" and the '>' right
    // after it closes the tag.
    if (is_space_tab_or_line_end(c) || c == '"' || c == '\'' || c == '=' || c == '<' || c == '>' ||
        c == '`') {
      break;
    }
    ++position;
  }
  return position == value_begin ? after_name : position;
}

} // namespace

bool rest_is_blank(std::string_view line, std::size_t at) {
  for (; at < line.size(); ++at) {
    if (!is_space_or_tab(line[at])) {
      return false;
    }
  }
  return true;
}

// Blanks may stand between the markers but another marker may not: "* * *" counts three and
// passes, "**-" fails at the hyphen.
bool is_thematic_break(std::string_view line, std::size_t at) {
  if (at >= line.size()) {
    return false;
  }
  const char marker = line[at];
  if (marker != '*' && marker != '-' && marker != '_') {
    return false;
  }
  int count = 0;
  for (; at < line.size(); ++at) {
    if (line[at] == marker) {
      ++count;
    } else if (!is_space_or_tab(line[at])) {
      return false;
    }
  }
  return count >= 3;
}

int atx_heading_level(std::string_view line, std::size_t at) {
  int level = 0;
  // The count may reach 7, one past the limit, which is enough to tell that a run is too long
  // without reading the rest of it.
  while (at < line.size() && line[at] == '#' && level <= 6) {
    ++level;
    ++at;
  }
  if (level == 0 || level > 6) {
    return 0;
  }
  // A bare "#" at the end of the line is a heading with no text, while "#a" is none because a
  // blank must follow the run.
  return (at == line.size() || is_space_or_tab(line[at])) ? level : 0;
}

std::size_t opening_fence_length(std::string_view line, std::size_t at) {
  if (at >= line.size() || (line[at] != '`' && line[at] != '~')) {
    return 0;
  }
  const char fence = line[at];
  std::size_t end = at;
  while (end < line.size() && line[end] == fence) {
    ++end;
  }
  const std::size_t length = end - at;
  if (length < 3) {
    return 0;
  }
  // The info string of a backtick fence may not hold a backtick.
  if (fence == '`' && line.find('`', end) != std::string_view::npos) {
    return 0;
  }
  return length;
}

bool is_closing_fence(std::string_view line, std::size_t at, char fence, std::size_t length) {
  std::size_t end = at;
  while (end < line.size() && line[end] == fence) {
    ++end;
  }
  // A longer run closes too: four backticks end a fence of three. Anything but blanks after the
  // run makes the line content, so "``` x" closes nothing.
  return end - at >= length && rest_is_blank(line, end);
}

// One marker is enough, but the run must be unbroken: "= =" gives 0. A line such as "---" also
// satisfies is_thematic_break, so the order in which a caller asks the two decides its meaning.
int setext_underline_level(std::string_view line, std::size_t at) {
  if (at >= line.size() || (line[at] != '=' && line[at] != '-')) {
    return 0;
  }
  const char marker = line[at];
  while (at < line.size() && line[at] == marker) {
    ++at;
  }
  if (!rest_is_blank(line, at)) {
    return 0;
  }
  return marker == '=' ? 1 : 2;
}

int html_block_start(std::string_view line, std::size_t at, bool allow_type_7) {
  if (at >= line.size() || line[at] != '<') {
    return 0;
  }
  const std::size_t next = at + 1;
  for (const std::string_view name : {"script", "pre", "style", "textarea"}) {
    if (starts_with_ignoring_case(line, next, name)) {
      const std::size_t after = next + name.size();
      // The byte after the name must end it, otherwise "<present" would pass for "<pre". The size
      // comparison comes first because the name may be the last thing on the line.
      if (after == line.size() || is_space_or_tab(line[after]) || line[after] == '>') {
        return 1;
      }
    }
  }
  if (line.substr(next).starts_with("!--")) {
    return 2;
  }
  if (line.substr(next).starts_with("?")) {
    return 3;
  }
  if (line.substr(next).starts_with("![CDATA[")) {
    return 5;
  }
  if (next < line.size() && line[next] == '!' && next + 1 < line.size() &&
      is_ascii_letter(line[next + 1])) {
    return 4;
  }
  // Condition 6 accepts opening and closing tags alike, so a slash is stepped over before the name
  // is read. The tag need not be complete: "<div" alone already gives 6.
  const std::size_t name_begin = (next < line.size() && line[next] == '/') ? next + 1 : next;
  const std::size_t name_end = scan_tag_name(line, name_begin);
  if (name_end > name_begin && is_block_tag_name(line, name_begin, name_end)) {
    if (name_end == line.size() || is_space_or_tab(line[name_end]) || line[name_end] == '>' ||
        line.substr(name_end).starts_with("/>")) {
      return 6;
    }
  }
  if (!allow_type_7) {
    return 0;
  }
  std::size_t length = scan_open_tag(line, at);
  if (length == 0) {
    length = scan_closing_tag(line, at);
  }
  // Condition 7 needs a complete tag alone on its line: "<b>" gives 7, while "<b>text" gives 0
  // because the rest is not blank.
  if (length == 0 || !rest_is_blank(line, at + length)) {
    return 0;
  }
  return 7;
}

bool ends_html_block(std::string_view line, int type) {
  // Each end is a '>' after a few bytes of its own: only the line's '>'s,
  // rare in the lines of a comment, are looked at.
  for (std::size_t close = line.find('>'); close != std::string_view::npos;
       close = line.find('>', close + 1)) {
    const std::string_view before = line.substr(0, close);
    switch (type) {
    case 1:
      // Any of the four names ends the block, whichever one opened it. The name must touch the
      // '>', so "</pre >" does not count.
      if (ends_with_ignoring_case(before, "</script") || ends_with_ignoring_case(before, "</pre") ||
          ends_with_ignoring_case(before, "</style") ||
          ends_with_ignoring_case(before, "</textarea")) {
        return true;
      }
      break;
    case 2:
      if (before.ends_with("--")) {
        return true;
      }
      break;
    case 3:
      if (before.ends_with('?')) {
        return true;
      }
      break;
    case 4:
      return true;
    case 5:
      if (before.ends_with("]]")) {
        return true;
      }
      break;
    default:
      // Types 6 and 7 land here: no text within a line ends them.
      return false;
    }
  }
  return false;
}

std::size_t scan_autolink_uri(std::string_view text, std::size_t at) {
  std::size_t position = at + 1;
  const std::size_t scheme_begin = position;
  if (position >= text.size() || !is_ascii_letter(text[position])) {
    return 0;
  }
  while (position < text.size() &&
         (is_ascii_letter(text[position]) || is_ascii_digit(text[position]) ||
          text[position] == '+' || text[position] == '.' || text[position] == '-')) {
    ++position;
  }
  const std::size_t scheme_length = position - scheme_begin;
  // "<a:b>" fails because a scheme of one letter is too short; "<ab:>" passes with length 5, since
  // nothing is required after the colon.
  if (scheme_length < 2 || scheme_length > 32 || position >= text.size() || text[position] != ':') {
    return 0;
  }
  position = find_space_control_or<'<', '>'>(text, position + 1);
  // Only a stop at '>' makes a link. Stopping at another byte, or running off the end of the text,
  // gives 0.
  return position < text.size() && text[position] == '>' ? position + 1 - at : 0;
}

std::size_t scan_autolink_email(std::string_view text, std::size_t at) {
  std::size_t position = at + 1;
  const std::size_t local_begin = position;
  constexpr std::string_view LOCAL_EXTRA = ".!#$%&'*+/=?^_`{|}~-";
  while (position < text.size() &&
         (is_ascii_letter(text[position]) || is_ascii_digit(text[position]) ||
          LOCAL_EXTRA.find(text[position]) != std::string_view::npos)) {
    ++position;
  }
  if (position == local_begin || position >= text.size() || text[position] != '@') {
    return 0;
  }
  ++position;
  // Domain labels: letters and digits, inner hyphens, at most 63 long.
  while (true) {
    const std::size_t label_begin = position;
    while (position < text.size() && (is_ascii_letter(text[position]) ||
                                      is_ascii_digit(text[position]) || text[position] == '-')) {
      ++position;
    }
    const std::size_t length = position - label_begin;
    // The zero length test must stay first: it guards the two lookups after it, and it refuses an
    // empty label as in "a@b..c". A domain of one label is enough, so "<a@b>" gives 5.
    if (length == 0 || length > 63 || text[label_begin] == '-' || text[position - 1] == '-') {
      return 0;
    }
    if (position >= text.size()) {
      return 0;
    }
    if (text[position] == '>') {
      return position + 1 - at;
    }
    if (text[position] != '.') {
      return 0;
    }
    ++position;
  }
}

std::size_t scan_open_tag(std::string_view text, std::size_t at) {
  std::size_t position = scan_tag_name(text, at + 1);
  if (position == at + 1) {
    return 0;
  }
  // scan_attribute returns its own start when it finds nothing, which ends the loop; otherwise it
  // moves forward. In `<br />` it returns 3 at once, then the blank, the slash and the '>' bring
  // the length to 6.
  for (std::size_t after = scan_attribute(text, position); after != position;
       after = scan_attribute(text, position)) {
    position = after;
  }
  position = skip_whitespace(text, position);
  if (position < text.size() && text[position] == '/') {
    ++position;
  }
  if (position >= text.size() || text[position] != '>') {
    return 0;
  }
  return position + 1 - at;
}

std::size_t scan_closing_tag(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || text[at + 1] != '/') {
    return 0;
  }
  std::size_t position = scan_tag_name(text, at + 2);
  if (position == at + 2) {
    return 0;
  }
  // Blanks may follow the name but attributes may not: "</a >" gives 5, "</a b>" gives 0.
  position = skip_whitespace(text, position);
  if (position >= text.size() || text[position] != '>') {
    return 0;
  }
  return position + 1 - at;
}

} // namespace markdown::detail
