// The HTML writer and its three escaping forms.
#include "markdown/html.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "scan.hpp"

namespace markdown {
namespace {

// A tag whose HTML is the same text every time, kept 16 bytes wide so that
// writing it is one copy of a fixed size.
struct alignas(32) FixedTag {
  // The unused tail is zero, and write_event copies all 16 bytes whatever the size. The longest
  // entries, "</blockquote>\n" and "</code></pre>\n", take 14.
  std::array<char, 16> text{};
  std::uint8_t size = 0;    // 0 for a tag written otherwise
  bool opens_block = false; // on a line of its own, as block_opener makes sure
  bool ends_line = false;
};

constexpr FixedTag fixed(std::string_view text) {
  FixedTag tag;
  for (std::size_t i = 0; i < text.size(); ++i) {
    tag.text.at(i) = text[i];
  }
  tag.size = static_cast<std::uint8_t>(text.size());
  tag.ends_line = text.back() == '\n';
  return tag;
}

// MetadataBlock has to stay the highest TagKind: write_event indexes the table by kind with no
// bounds check, so a kind after it would read past the end.
constexpr std::size_t TAG_KINDS = static_cast<std::size_t>(TagKind::MetadataBlock) + 1;

// By start (0) or end (1), then by kind: the commonest tags, one look up
// instead of two calls and a switch. A block's start opens a line.
constexpr auto FIXED_TAGS = [] {
  std::array<std::array<FixedTag, TAG_KINDS>, 2> tags{};
  const auto set = [&tags](bool end, TagKind kind, FixedTag tag) {
    tag.opens_block = !end && !is_inline(kind);
    tags.at(end ? 1 : 0).at(static_cast<std::size_t>(kind)) = tag;
  };
  set(false, TagKind::Paragraph, fixed("<p>"));
  set(false, TagKind::Item, fixed("<li>"));
  set(false, TagKind::DefinitionList, fixed("<dl>\n"));
  set(false, TagKind::DefinitionListTitle, fixed("<dt>"));
  set(false, TagKind::DefinitionListDefinition, fixed("<dd>"));
  set(false, TagKind::Emphasis, fixed("<em>"));
  set(false, TagKind::Strong, fixed("<strong>"));
  set(false, TagKind::Strikethrough, fixed("<del>"));
  set(false, TagKind::Superscript, fixed("<sup>"));
  set(false, TagKind::Subscript, fixed("<sub>"));
  set(false, TagKind::Highlight, fixed("<mark>"));
  set(true, TagKind::Paragraph, fixed("</p>\n"));
  set(true, TagKind::BlockQuote, fixed("</blockquote>\n"));
  set(true, TagKind::CodeBlock, fixed("</code></pre>\n"));
  set(true, TagKind::Item, fixed("</li>\n"));
  set(true, TagKind::FootnoteDefinition, fixed("</div>\n"));
  set(true, TagKind::DefinitionList, fixed("</dl>\n"));
  set(true, TagKind::DefinitionListTitle, fixed("</dt>\n"));
  set(true, TagKind::DefinitionListDefinition, fixed("</dd>\n"));
  set(true, TagKind::TableRow, fixed("</tr>\n"));
  set(true, TagKind::Emphasis, fixed("</em>"));
  set(true, TagKind::Strong, fixed("</strong>"));
  set(true, TagKind::Strikethrough, fixed("</del>"));
  set(true, TagKind::Superscript, fixed("</sup>"));
  set(true, TagKind::Subscript, fixed("</sub>"));
  set(true, TagKind::Highlight, fixed("</mark>"));
  set(true, TagKind::Link, fixed("</a>"));
  return tags;
}();

std::string_view alert_class(AlertKind kind) {
  switch (kind) {
  case AlertKind::Note:
    return " class=\"markdown-alert-note\"";
  case AlertKind::Tip:
    return " class=\"markdown-alert-tip\"";
  case AlertKind::Important:
    return " class=\"markdown-alert-important\"";
  case AlertKind::Warning:
    return " class=\"markdown-alert-warning\"";
  case AlertKind::Caution:
    return " class=\"markdown-alert-caution\"";
  default: // no alert, or a callout's kind
    break;
  }
  return "";
}

// A callout's family (Important is a tip, Caution a warning) and the name
// it shows when it has no title of its own.
struct CalloutFamily {
  std::string_view name;
  std::string_view title;
};

CalloutFamily callout_family(AlertKind kind) {
  switch (kind) {
  case AlertKind::None:
  case AlertKind::Note:
    break;
  case AlertKind::Tip:
  case AlertKind::Important:
    return {"tip", "Tip"};
  case AlertKind::Warning:
  case AlertKind::Caution:
    return {"warning", "Warning"};
  case AlertKind::Abstract:
    return {"abstract", "Abstract"};
  case AlertKind::Info:
    return {"info", "Info"};
  case AlertKind::Todo:
    return {"todo", "Todo"};
  case AlertKind::Success:
    return {"success", "Success"};
  case AlertKind::Question:
    return {"question", "Question"};
  case AlertKind::Failure:
    return {"failure", "Failure"};
  case AlertKind::Danger:
    return {"danger", "Danger"};
  case AlertKind::Bug:
    return {"bug", "Bug"};
  case AlertKind::Example:
    return {"example", "Example"};
  case AlertKind::Quote:
    return {"quote", "Quote"};
  }
  return {"note", "Note"};
}

// The result also closes the tag: the caller writes only "<th" or "<td" before it, and a cell
// without alignment still needs the ">".
std::string_view alignment_style(Alignment alignment) {
  switch (alignment) {
  case Alignment::Left:
    return " style=\"text-align: left\">";
  case Alignment::Center:
    return " style=\"text-align: center\">";
  case Alignment::Right:
    return " style=\"text-align: right\">";
  case Alignment::None:
    break;
  }
  return ">";
}

// Bytes that the href form keeps as they are.
constexpr detail::ByteSet HREF_SAFE = detail::byte_set("abcdefghijklmnopqrstuvwxyz"
                                                       "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                       "0123456789!#$%()*+,-./:;=?@^_~");

// What the body and attribute forms write for the bytes they replace.
std::string_view replacement(char c) {
  switch (c) {
  case '&':
    return "&amp;";
  case '<':
    return "&lt;";
  case '>':
    return "&gt;";
  case '"':
    return "&quot;";
  // Stands for the single quote, the one other byte that the escaping forms search for. A new byte
  // among their `Specials` needs a case of its own here, or it would come out as "&#39;".
  default:
    return "&#39;";
  }
}

// Writes `text` with each byte of `Specials` replaced, through `put`
// (called with each piece of text).
template <char... Specials, typename Put> void escape_with(Put &&put, std::string_view text) {
  const char *p = text.data();
  const char *const end = p + text.size();
  while (p < end) {
    const char *plain = p;
    p = detail::find_byte_of<Specials...>(text.data(), p, end);
    put(std::string_view(plain, static_cast<std::size_t>(p - plain)));
    if (p == end) {
      break;
    }
    put(replacement(*p));
    ++p;
  }
}

#if defined(MARKDOWN_SSSE3_SEARCH)
// first_unsafe_in_href with each byte looked up in the set by its two
// halves, a third of the work of the ranges below, and the last bytes in
// one overlapping look. Compiled for SSSE3 alone.
[[gnu::target("ssse3")]] std::size_t first_unsafe_in_href_ssse3(std::string_view text,
                                                                std::size_t at) {
  const __m128i by_low_half =
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(HREF_SAFE.by_low_half.data()));
  const auto unsafe_at = [&](std::size_t from) {
    return ~detail::marked_in(text.data() + from, by_low_half) & 0xFFFFU;
  };
  while (text.size() - at >= 16) {
    if (const unsigned unsafe = unsafe_at(at); unsafe != 0) {
      return at + static_cast<std::size_t>(__builtin_ctz(unsafe));
    }
    at += 16;
  }
  if (at < text.size() && text.size() >= 16) {
    const std::size_t last = text.size() - 16; // bytes before `at` shifted out
    const unsigned unsafe = unsafe_at(last) >> (at - last);
    return unsafe != 0 ? at + static_cast<std::size_t>(__builtin_ctz(unsafe)) : text.size();
  }
  while (at < text.size() && HREF_SAFE.table[static_cast<unsigned char>(text[at])]) {
    ++at;
  }
  return at;
}
#endif

// The first byte from `at` on that the href form does not keep, sixteen at a
// time where SSE2 is there: a destination is mostly letters and a few kept
// signs ("/", ".", ":", "-"), the bytes that a search for the others would
// stop at one by one.
std::size_t first_unsafe_in_href(std::string_view text, std::size_t at) {
#if defined(MARKDOWN_SSSE3_SEARCH)
  if (detail::has_ssse3()) {
    return first_unsafe_in_href_ssse3(text, at);
  }
#endif
#if defined(__SSE2__)
  using detail::bytes_in_range;
  while (text.size() - at >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + at));
    __m128i safe = bytes_in_range(chunk, 'a', 'z');
    safe = _mm_or_si128(safe, bytes_in_range(chunk, '?', 'Z')); // ? @ and capitals
    safe = _mm_or_si128(safe, bytes_in_range(chunk, '(', ';')); // ( ) * + , - . / digits : ;
    safe = _mm_or_si128(safe, bytes_in_range(chunk, '#', '%'));
    safe = _mm_or_si128(safe, bytes_in_range(chunk, '^', '_'));
    safe = _mm_or_si128(safe, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('!')));
    safe = _mm_or_si128(safe, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('=')));
    safe = _mm_or_si128(safe, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('~')));
    const unsigned unsafe = ~static_cast<unsigned>(_mm_movemask_epi8(safe)) & 0xFFFFU;
    if (unsafe != 0) {
      return at + static_cast<std::size_t>(__builtin_ctz(unsafe));
    }
    at += 16;
  }
#endif
  while (at < text.size() && HREF_SAFE.table[static_cast<unsigned char>(text[at])]) {
    ++at;
  }
  return at;
}

#if defined(MARKDOWN_SSSE3_SEARCH)
// copy_plain_href with the look of first_unsafe_in_href_ssse3, each sixteen
// bytes stored as they are looked at.
[[gnu::target("ssse3")]] std::size_t copy_plain_href_ssse3(std::string_view text, char *out) {
  const char *const p = text.data();
  const std::size_t size = text.size();
  if (size < 16) {
    return first_unsafe_in_href_ssse3(text, 0);
  }
  const __m128i by_low_half =
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(HREF_SAFE.by_low_half.data()));
  const auto copy_at = [&](std::size_t from) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + from),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + from)));
    return ~detail::marked_in(p + from, by_low_half) & 0xFFFFU;
  };
  std::size_t at = 0;
  for (; size - at >= 16; at += 16) {
    if (const unsigned unsafe = copy_at(at); unsafe != 0) {
      return at + static_cast<std::size_t>(__builtin_ctz(unsafe));
    }
  }
  if (at < size) { // the last sixteen bytes, those already looked at shifted out
    const std::size_t last = size - 16;
    if (const unsigned unsafe = copy_at(last) >> (at - last); unsafe != 0) {
      return at + static_cast<std::size_t>(__builtin_ctz(unsafe));
    }
  }
  return size;
}
#endif

// Copies the bytes of `text` up to the first one that the href form
// replaces to `out`, which has room for the whole text; returns how many.
// Bytes after those may be written too.
std::size_t copy_plain_href(std::string_view text, char *out) {
#if defined(MARKDOWN_SSSE3_SEARCH)
  if (detail::has_ssse3()) {
    const std::size_t plain = copy_plain_href_ssse3(text, out);
    if (text.size() < 16) { // looked at, not copied; copy_n, as an empty one may have no address
      std::copy_n(text.data(), plain, out);
    }
    return plain;
  }
#endif
  const std::size_t plain = first_unsafe_in_href(text, 0);
  std::copy_n(text.data(), plain, out);
  return plain;
}

// The href form, through `put` as above.
template <typename Put> void escape_href_with(Put &&put, std::string_view text) {
  static constexpr std::string_view HEX = "0123456789ABCDEF";
  std::size_t plain_start = 0;
  // `plain_start` is where the bytes not yet written begin. "/a b" stops at 2, writes "/a" and
  // "%20", goes on from 3 and leaves "b" to the last `put`.
  for (std::size_t i = first_unsafe_in_href(text, 0); i < text.size();
       i = first_unsafe_in_href(text, i + 1)) {
    // Unsigned, since a byte of 0x80 or more could be negative as a char and would index HEX out
    // of range.
    const auto byte = static_cast<unsigned char>(text[i]);
    put(text.substr(plain_start, i - plain_start));
    // An "&" separates the parameters of a query, so it is escaped for HTML only; percent-encoding
    // it would change the URL.
    if (byte == '&') {
      put("&amp;");
    } else if (byte == '\'') {
      put("&#x27;");
    } else {
      // Encoding goes byte by byte, so a character of several UTF-8 bytes gives several groups:
      // 0xC3 0xA9 becomes "%C3%A9".
      const std::array<char, 3> encoded = {'%', HEX[byte >> 4], HEX[byte & 0xF]};
      put(std::string_view(encoded.data(), encoded.size()));
    }
    plain_start = i + 1;
  }
  put(text.substr(plain_start));
}

// Copies the bytes of `text` up to the first one that the body form
// replaces to `out`, which has room for the whole text; returns how many.
// Bytes after those may be written too. Sixteen bytes are looked at and
// stored at once, a short text as its first and last eight or four bytes,
// which overlap: never a byte outside the text is read, so that a checker
// of memory (Valgrind's, say) run on a program using the library sees no
// read past the end of its strings.
[[gnu::always_inline]] inline std::size_t copy_plain_body(std::string_view text, char *out) {
  const char *const p = text.data();
  const std::size_t size = text.size();
#if defined(__SSE2__)
  const auto special_in = [](__m128i chunk) {
    const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('&')),
                                                    _mm_cmpeq_epi8(chunk, _mm_set1_epi8('<'))),
                                       _mm_cmpeq_epi8(chunk, _mm_set1_epi8('>')));
    return static_cast<unsigned>(_mm_movemask_epi8(found));
  };
  if (size >= 16) {
    std::size_t at = 0;
    for (; size - at >= 16; at += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + at), chunk);
      if (const unsigned mask = special_in(chunk); mask != 0) {
        return at + static_cast<std::size_t>(__builtin_ctz(mask));
      }
    }
    if (at < size) { // the last sixteen bytes, those already looked at shifted out
      const std::size_t last = size - 16;
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + last));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + last), chunk);
      if (const unsigned mask = special_in(chunk) >> (at - last); mask != 0) {
        return at + static_cast<std::size_t>(__builtin_ctz(mask));
      }
    }
    return size;
  }
  if (size >= 8) {
    const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
    const __m128i last = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + size - 8));
    if (special_in(_mm_unpacklo_epi64(first, last)) == 0) {
      _mm_storel_epi64(reinterpret_cast<__m128i *>(out), first);
      _mm_storel_epi64(reinterpret_cast<__m128i *>(out + size - 8), last);
      return size;
    }
  } else if (size >= 4) {
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + size - 4, 4);
    if (special_in(_mm_set_epi32(last, last, last, first)) == 0) {
      std::memcpy(out, &first, 4);
      std::memcpy(out + size - 4, &last, 4);
      return size;
    }
  }
#endif
  std::size_t at = 0;
  for (; at < size && p[at] != '&' && p[at] != '<' && p[at] != '>'; ++at) {
    out[at] = p[at];
  }
  return at;
}

} // namespace

// Quotes stay as they are, so the result fits between tags but not inside an attribute value;
// escape_attribute is for that.
void escape_body(std::string &out, std::string_view text) {
  escape_with<'&', '<', '>'>([&out](std::string_view piece) { out.append(piece); }, text);
}

void escape_attribute(std::string &out, std::string_view text) {
  escape_with<'&', '<', '>', '"', '\''>([&out](std::string_view piece) { out.append(piece); },
                                        text);
}

void escape_href(std::string &out, std::string_view text) {
  escape_href_with([&out](std::string_view piece) { out.append(piece); }, text);
}

namespace detail {

HtmlBuffer::HtmlBuffer(std::string &out)
    : out_(out), buffer_(std::make_unique_for_overwrite<char[]>(BUFFER_SIZE)), next_(buffer_.get()),
      end_(buffer_.get() + BUFFER_SIZE) {}

void HtmlBuffer::flush() {
  out_.append(buffer_.get(), static_cast<std::size_t>(next_ - buffer_.get()));
  next_ = buffer_.get();
}

void HtmlBuffer::put_aside(std::string_view text) {
  flush();
  if (text.size() > BUFFER_SIZE) {
    out_.append(text); // a long text goes straight on
    return;
  }
  std::memcpy(next_, text.data(), text.size());
  next_ += text.size();
}

} // namespace detail

HtmlWriter::HtmlWriter(std::string &out) : HtmlBuffer(out) {}

void HtmlWriter::put_body(std::string_view text) {
  escape_with<'&', '<', '>'>([this](std::string_view piece) { put(piece); }, text);
}

void HtmlWriter::put_attribute(std::string_view text) {
  escape_with<'&', '<', '>', '"', '\''>([this](std::string_view piece) { put(piece); }, text);
}

void HtmlWriter::put_href(std::string_view text) {
  escape_href_with([this](std::string_view piece) { put(piece); }, text);
}

// Most texts hold nothing to escape: they are copied whole, here. Where the
// buffer has room, each piece is stored as soon as it is looked at, with
// no second pass over the text and no call of memcpy. Inlined where a text
// is written, all else in calls at its end: the copy needs no registers
// saved.
[[gnu::always_inline]] inline void HtmlWriter::write_body(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(end_ - next_)) [[unlikely]] {
    write_body_aside(text);
    return;
  }
  const std::size_t plain = copy_plain_body(text, next_);
  next_ += plain;
  if (plain < text.size()) {
    put_body(text.substr(plain));
  }
}

// When the buffer may have no room for the whole text.
void HtmlWriter::write_body_aside(std::string_view text) {
  const char *const end = text.data() + text.size();
  if (detail::find_byte_of<'&', '<', '>'>(text.data(), text.data(), end) == end) {
    put(text);
  } else {
    put_body(text);
  }
}

// Apart from write_event, whose other kinds need registers saved that a
// text does not.
void HtmlWriter::write_text(std::string_view text) {
  ends_with_newline_ = !text.empty() && text.back() == '\n';
  write_body(text);
}

// Numbers start at 1 and follow the order in which labels are first met, in a reference or in a
// definition. Asking for "b", "a", "b" gives 1, 2, 1.
std::size_t HtmlWriter::footnote_number(std::string_view label) {
  const auto found = footnotes_.find(label);
  if (found != footnotes_.end()) {
    return found->second;
  }
  const std::size_t number = footnotes_.size() + 1;
  footnotes_.emplace(std::string(label), number);
  return number;
}

void HtmlWriter::start_tag(const Tag &tag) {
  switch (tag.kind()) {
  case TagKind::Paragraph:
  case TagKind::Item:
    // Here with a block id only; without, written from FIXED_TAGS.
    block_opener();
    write_raw(tag.kind() == TagKind::Paragraph ? "<p id=\"" : "<li id=\"");
    put_attribute(tag.block_id());
    write_raw("\">");
    break;
  case TagKind::DefinitionList:
  case TagKind::DefinitionListTitle:
  case TagKind::DefinitionListDefinition:
  case TagKind::Emphasis:
  case TagKind::Strong:
  case TagKind::Strikethrough:
  case TagKind::Superscript:
  case TagKind::Subscript:
  case TagKind::Highlight:
    break; // written from FIXED_TAGS
  case TagKind::Heading:
    block_opener();
    write_raw("<h");
    put(static_cast<char>('0' + tag.level()));
    write_raw(">");
    break;
  case TagKind::BlockQuote:
    block_opener();
    if (tag.callout() != Callout::None) {
      start_callout(tag);
      break;
    }
    write_raw("<blockquote");
    put(alert_class(tag.alert()));
    if (!tag.block_id().empty()) {
      write_raw(" id=\"");
      put_attribute(tag.block_id());
      write_raw("\"");
    }
    write_raw(">\n");
    break;
  case TagKind::CodeBlock: {
    block_opener();
    const std::size_t word_end = tag.info().find_first_of(" \t");
    const std::string_view language = tag.info().substr(0, word_end);
    if (tag.code_block() == CodeBlockKind::Fenced && !language.empty()) {
      write_raw("<pre><code class=\"language-");
      put_attribute(language);
      write_raw("\">");
    } else {
      write_raw("<pre><code>");
    }
    break;
  }
  case TagKind::HtmlBlock:
    break;
  case TagKind::List:
    block_opener();
    if (!tag.start()) {
      write_raw("<ul>\n");
    } else if (*tag.start() == 1) {
      write_raw("<ol>\n");
    } else {
      write_raw("<ol start=\"");
      put(std::to_string(*tag.start()));
      write_raw("\">\n");
    }
    break;
  case TagKind::FootnoteDefinition: {
    block_opener();
    write_raw("<div class=\"footnote-definition\" id=\"");
    put_attribute(tag.label());
    write_raw("\"><sup class=\"footnote-definition-label\">");
    put(std::to_string(footnote_number(tag.label())));
    write_raw("</sup>");
    break;
  }
  case TagKind::Table:
    alignments_ = tag.alignments();
    write_raw("<table>");
    break;
  case TagKind::TableHead:
    in_table_head_ = true;
    cell_index_ = 0;
    write_raw("<thead><tr>");
    break;
  case TagKind::TableRow:
    cell_index_ = 0;
    write_raw("<tr>");
    break;
  case TagKind::TableCell:
    write_raw(in_table_head_ ? "<th" : "<td");
    write_raw(alignment_style(cell_index_ < alignments_.size() ? alignments_[cell_index_]
                                                               : Alignment::None));
    break;
  case TagKind::Link:
    write_raw(tag.link_type() == LinkType::Email ? "<a href=\"mailto:" : "<a href=\"");
    put_href(tag.destination());
    if (!tag.title().empty()) {
      write_raw("\" title=\"");
      put_attribute(tag.title());
    }
    write_raw("\">");
    break;
  case TagKind::Image:
    start_image(tag);
    break;
  case TagKind::MetadataBlock:
    in_metadata_ = true;
    break;
  }
}

// A link's start, its destination copied as it is looked at where the
// buffer has room; with a title or as an e-mail, as start_tag writes it.
// The end is stored in place, with no test of room and no write of
// `next_` between; a destination holding a byte to escape ends apart.
void HtmlWriter::start_link(const Tag &tag) {
  static constexpr std::string_view OPEN = "<a href=\"";
  static constexpr std::string_view CLOSE = "\">";
  const std::string_view destination = tag.destination();
  if (tag.link_type() == LinkType::Email || !tag.title().empty() ||
      OPEN.size() + destination.size() + CLOSE.size() > static_cast<std::size_t>(end_ - next_)) {
    start_tag(tag);
    return;
  }
  std::memcpy(next_, OPEN.data(), OPEN.size());
  char *const at = next_ + OPEN.size();
  const std::size_t plain = copy_plain_href(destination, at);
  next_ = at + plain;
  if (plain < destination.size()) {
    finish_link_start(destination.substr(plain));
    return;
  }
  std::memcpy(next_, CLOSE.data(), CLOSE.size());
  next_ += CLOSE.size();
  ends_with_newline_ = false;
}

void HtmlWriter::finish_link_start(std::string_view rest) {
  put_href(rest);
  write_raw("\">");
}

void HtmlWriter::start_callout(const Tag &tag) {
  const CalloutFamily family = callout_family(tag.alert());
  const bool folds = tag.callout() != Callout::Fixed;
  write_raw(folds ? "<details class=\"callout callout-" : "<div class=\"callout callout-");
  put(family.name);
  write_raw("\"");
  if (!tag.block_id().empty()) {
    write_raw(" id=\"");
    put_attribute(tag.block_id());
    write_raw("\"");
  }
  write_raw(tag.callout() == Callout::Open ? " open>\n" : ">\n");
  write_raw(folds ? "<summary class=\"callout-title\">" : "<p class=\"callout-title\">");
  put_body(tag.callout_title().empty() ? family.title : tag.callout_title());
  write_raw(folds ? "</summary>\n" : "</p>\n");
}

void HtmlWriter::end_tag(const Tag &tag) {
  switch (tag.kind()) {
  case TagKind::Paragraph:
    write_raw("</p>\n"); // here with a block id only, as for the two below
    break;
  case TagKind::Item:
    write_raw("</li>\n");
    break;
  case TagKind::BlockQuote:
    write_raw(tag.callout() == Callout::None    ? "</blockquote>\n"
              : tag.callout() == Callout::Fixed ? "</div>\n"
                                                : "</details>\n");
    break;
  case TagKind::CodeBlock:
  case TagKind::FootnoteDefinition:
  case TagKind::DefinitionList:
  case TagKind::DefinitionListTitle:
  case TagKind::DefinitionListDefinition:
  case TagKind::TableRow:
  case TagKind::Emphasis:
  case TagKind::Strong:
  case TagKind::Strikethrough:
  case TagKind::Superscript:
  case TagKind::Subscript:
  case TagKind::Highlight:
  case TagKind::Link:
    break; // written from FIXED_TAGS
  case TagKind::Heading:
    write_raw("</h");
    put(static_cast<char>('0' + tag.level()));
    write_raw(">\n");
    break;
  case TagKind::HtmlBlock:
    break;
  case TagKind::List:
    write_raw(tag.start() ? "</ol>\n" : "</ul>\n");
    break;
  case TagKind::Table:
    write_raw("</tbody></table>\n");
    break;
  case TagKind::TableHead:
    write_raw("</tr></thead><tbody>\n");
    in_table_head_ = false;
    break;
  case TagKind::TableCell:
    write_raw(in_table_head_ ? "</th>" : "</td>");
    ++cell_index_;
    break;
  case TagKind::Image:
    break;
  case TagKind::MetadataBlock:
    in_metadata_ = false;
    break;
  }
}

// Leaves the alt attribute open. Until finish_image closes it, only escaped text without tags may
// be written, which is what write_alt_event does.
void HtmlWriter::start_image(const Tag &tag) {
  write_raw("<img src=\"");
  put_href(tag.destination());
  write_raw("\" alt=\"");
}

void HtmlWriter::finish_image(const Tag &tag) {
  if (!tag.title().empty()) {
    // The first quote closes the alt text, and the one before "/>" closes whichever attribute is
    // last: `alt="cat" title="t" />` or `alt="cat" />`.
    write_raw("\" title=\"");
    put_attribute(tag.title());
  }
  write_raw("\" />");
}

void HtmlWriter::write_alt_event(const Event &event) {
  switch (event.kind) {
  case EventKind::Text:
  case EventKind::Code:
  // Inside an attribute even raw HTML has to be escaped, so it shows as text.
  case EventKind::InlineHtml:
    put_attribute(event.text);
    break;
  case EventKind::InlineMath:
    put('$');
    put_attribute(event.text);
    put('$');
    break;
  case EventKind::DisplayMath:
    put("$$");
    put_attribute(event.text);
    put("$$");
    break;
  case EventKind::SoftBreak:
  case EventKind::HardBreak:
  case EventKind::Rule:
    put(' ');
    break;
  case EventKind::FootnoteReference:
    put('[');
    // Goes through the same numbering as the body, so a label first met in an image description
    // takes its number there.
    put(std::to_string(footnote_number(event.text)));
    put(']');
    break;
  case EventKind::TaskListMarker:
    put(event.checked ? "[x]" : "[ ]");
    break;
  // Markup inside a description is dropped and its text kept: "*a* b" gives "a b".
  case EventKind::Start:
  case EventKind::End:
  case EventKind::Html:
    break;
  }
}

void HtmlWriter::write_event(const Event &event) {
  if (event.kind == EventKind::Start || event.kind == EventKind::End) {
    const FixedTag &tag = FIXED_TAGS[event.kind == EventKind::End ? 1 : 0]
                                    [static_cast<std::size_t>(event.tag.kind())];
    if (tag.size != 0 && !event.tag.has_block_extras()) {
      if (end_ - next_ <= static_cast<std::ptrdiff_t>(tag.text.size())) [[unlikely]] {
        write_fixed_aside(std::string_view(tag.text.data(), tag.size), tag.opens_block);
        return;
      }
      // The line feed a block may need, then the whole width of the text:
      // the bytes past it are written over next.
      *next_ = '\n';
      next_ += tag.opens_block && !ends_with_newline_ ? 1 : 0;
      std::memcpy(next_, tag.text.data(), tag.text.size());
      next_ += tag.size;
      ends_with_newline_ = tag.ends_line;
      return;
    }
    if (event.kind == EventKind::Start && event.tag.kind() == TagKind::Link) {
      start_link(event.tag); // a tenth of all events in a changelog
      return;
    }
  }
  write_other_event(event);
}

void HtmlWriter::write_fixed_aside(std::string_view text, bool opens_block) {
  if (opens_block) {
    block_opener();
  }
  write_raw(text);
}

// Apart from write_event, so that the fixed tags need no registers saved.
void HtmlWriter::write_other_event(const Event &event) {
  switch (event.kind) {
  case EventKind::Start:
    start_tag(event.tag);
    break;
  case EventKind::End:
    end_tag(event.tag);
    break;
  case EventKind::Text:
    if (!in_metadata_) { // a metadata block is not written
      write_text(event.text);
    }
    break;
  case EventKind::Code:
    write_raw("<code>");
    write_body(event.text);
    write_raw("</code>");
    break;
  case EventKind::InlineMath:
    write_raw("<span class=\"math math-inline\">");
    put_attribute(event.text);
    write_raw("</span>");
    break;
  case EventKind::DisplayMath:
    write_raw("<span class=\"math math-display\">");
    put_attribute(event.text);
    write_raw("</span>");
    break;
  case EventKind::Html:
  case EventKind::InlineHtml:
    write_raw(event.text);
    break;
  case EventKind::FootnoteReference:
    write_raw("<sup class=\"footnote-reference\"><a href=\"#");
    // Escaped as an attribute and not as an href: percent-encoding would make it differ from the
    // id of the definition.
    put_attribute(event.text);
    write_raw("\">");
    put(std::to_string(footnote_number(event.text)));
    write_raw("</a></sup>");
    break;
  case EventKind::SoftBreak:
    write_raw("\n");
    break;
  case EventKind::HardBreak:
    write_raw("<br />\n");
    break;
  case EventKind::Rule:
    block_opener();
    write_raw("<hr />\n");
    break;
  case EventKind::TaskListMarker:
    write_raw(event.checked ? "<input disabled=\"\" type=\"checkbox\" checked=\"\"/>\n"
                            : "<input disabled=\"\" type=\"checkbox\"/>\n");
    break;
  }
}

std::string to_html(std::string_view markdown_text, Options options) {
  Parser parser(markdown_text, options);
  std::string out;
  // Leaves a quarter more than the source for the tags, 1,250 bytes for 1,000, to avoid most
  // regrowth; a longer result still grows the string.
  out.reserve(markdown_text.size() + markdown_text.size() / 4);
  HtmlWriter writer(out);
  while (const Event *event = parser.next_event()) {
    writer.write(*event, parser);
  }
  writer.flush();
  return out;
}

} // namespace markdown
