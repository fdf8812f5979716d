/*
 * Builds text by putting values into markers, either at once on a string in memory or as a stream
 * handed on piece by piece. The two streaming ways send unchanged text and inserted text to a
 * receiver in document order. StreamedFill carries the undecided end of one piece over to the
 * next, so `finish` has to follow the last `take` or that end is lost. The anchors and tag colours
 * depend on nothing but their input text, so equal texts get equal results.
 */
#include "template/template.hpp"

#include <cassert>
#include <initializer_list>

#include "core/utf8.hpp"
#include "template/templates.hpp"
#include "types/note_names.hpp"

namespace orlume {

// Only `format` is searched, so a "{}" inside a value stays as it is. There must be at least as
// many values as placeholders; extra values are ignored.
std::string apply_format(std::string_view format, std::initializer_list<std::string_view> values) {
  std::string out;
  const auto *value = values.begin();
  for (std::size_t at = format.find("{}"); at != std::string_view::npos; at = format.find("{}")) {
    assert(value != values.end());
    out.append(format.substr(0, at));
    out.append(*value++);
    format.remove_prefix(at + 2);
  }
  out.append(format);
  return out;
}

namespace {

// The code points of valid UTF-8 text.
template <typename Visit> void for_each_code_point(std::string_view text, Visit visit) {
  // The lead byte alone sets the length, and the bytes after it are read without a bounds check,
  // so callers must pass well-formed text. For "é", bytes C3 A9, the lead leaves 3, and 3 * 64 +
  // 41 gives 233, U+00E9.
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    std::uint32_t point = lead;
    if (lead >= 0xF0) {
      length = 4;
      point = lead & 0x07U;
    } else if (lead >= 0xE0) {
      length = 3;
      point = lead & 0x0FU;
    } else if (lead >= 0xC0) {
      length = 2;
      point = lead & 0x1FU;
    }
    for (std::size_t k = 1; k < length; ++k) {
      point = (point << 6U) | (static_cast<unsigned char>(text[i + k]) & 0x3FU);
    }
    visit(point);
    i += length;
  }
}

} // namespace

std::string tag_page_item(const std::filesystem::path &note, std::string_view title) {
  return apply_format(TAG_PAGE_ITEM_FORMAT, {tag_page_link(note), title});
}

std::string fill(std::string_view text, std::string_view key, std::string_view value) {
  std::string marker = "{{ ";
  marker.append(key);
  marker.append(" }}");
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker)) {
    out.append(text.substr(0, at));
    out.append(value);
    text.remove_prefix(at + marker.size());
  }
  out.append(text);
  return out;
}

// `value` is kept as a view, so its text must live until the last call of `take`; the marker is an
// own copy.
StreamedFill::StreamedFill(std::string_view key, std::string_view value, Take next)
    : marker_("{{ " + std::string(key) + " }}"), value_(value), next_(std::move(next)) {}

void StreamedFill::take(std::string_view text) {
  if (text.empty()) {
    return;
  }
  // What came before and was held back is the start of this text.
  std::string joined;
  if (!held_.empty()) {
    joined = std::move(held_);
    joined.append(text);
    // `text` and `rest` now look into `joined`, which is why it is declared outside this block.
    text = joined;
  }
  held_.clear();
  std::size_t from = 0;
  for (std::size_t at = text.find(marker_); at != std::string_view::npos;
       at = text.find(marker_, from)) {
    next_(text.substr(from, at - from));
    next_(value_);
    from = at + marker_.size();
  }
  // The longest end that a later piece could complete into a marker.
  const std::string_view rest = text.substr(from);
  // A whole marker would have been found above, so at most its size less one is kept. The longest
  // match is tried first: after "ab{{ con", the marker "{{ content }}" keeps "{{ con" and passes
  // on "ab". Keeping less would let part of a marker out before "tent }}" arrives.
  std::size_t keep = std::min(rest.size(), marker_.size() - 1);
  while (keep > 0 && !rest.ends_with(std::string_view(marker_).substr(0, keep))) {
    --keep;
  }
  next_(rest.substr(0, rest.size() - keep));
  held_.assign(rest.substr(rest.size() - keep));
}

void StreamedFill::finish() {
  next_(held_);
  held_.clear();
}

// "<ul>{{ content }}</ul>" gives `take` "<ul>", then runs `content`, then gives `take` "</ul>".
// The receiver gets an empty piece when a marker stands at either end.
void fill_content(std::string_view text, const Take &take, const std::function<void()> &content) {
  constexpr std::string_view MARKER = "{{ content }}";
  for (std::size_t at = text.find(MARKER); at != std::string_view::npos; at = text.find(MARKER)) {
    take(text.substr(0, at));
    content();
    text.remove_prefix(at + MARKER.size());
  }
  take(text);
}

std::string anchor_id(std::string_view text) {
  std::string out(text);
  for (char &c : out) {
    if (c == ' ') {
      c = '-';
    }
  }
  return out;
}

std::uint32_t tag_hue(std::string_view tag) {
  // For "ab" the hash is 97, then 97 * 31 + 98 = 3105, and 3105 % 360 gives 225. Ill-formed bytes
  // are replaced first, as the decoder needs valid text.
  std::uint32_t hash = 0;
  // Unsigned arithmetic wraps modulo 2^32, which the colours rely on.
  for_each_code_point(to_text_lossy(tag),
                      [&hash](std::uint32_t point) { hash = hash * 31U + point; });
  return hash % 360U;
}

} // namespace orlume
