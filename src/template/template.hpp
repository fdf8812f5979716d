// Filling template texts: plain marker substitution, no escaping; and the
// anchors and colours that the fragments and pages share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/text_sink.hpp"

namespace orlume {

// One entry of the tags page: `title` linked to the page of the note at
// `note` by tag_page_link, next to the tags page ("…/Mon voyage.md" gives
// "Mon voyage.html").
[[nodiscard]] std::string tag_page_item(const std::filesystem::path &note, std::string_view title);

// Every "{{ key }}" of `text` replaced by `value`, left to right; what is
// inserted is not scanned again.
[[nodiscard]] std::string fill(std::string_view text, std::string_view key, std::string_view value);

// `fill` of one key on a text that comes piece by piece, too large to hold:
// what goes in through `take` comes out to `next` with every "{{ key }}"
// replaced by `value`, as filling the whole text would give. Only the end of
// a piece that may open a marker is held back, until `finish`.
class StreamedFill {
public:
  StreamedFill(std::string_view key, std::string_view value, Take next);

  void take(std::string_view text);
  // Passes on what was held back; the text is complete.
  void finish();

private:
  std::string marker_;
  std::string_view value_;
  Take next_;
  std::string held_;
};

// `text` handed to `take` with what `content` gives at each of its
// "{{ content }}" markers, as filling that key would make it.
void fill_content(std::string_view text, const Take &take, const std::function<void()> &content);

// Each "{}" of `format` takes the next value, in order; nothing is escaped.
[[nodiscard]] std::string apply_format(std::string_view format,
                                       std::initializer_list<std::string_view> values);

// The anchor of a heading: its text with every space turned into "-".
[[nodiscard]] std::string anchor_id(std::string_view text);

// The colour of a tag's chip, from 0 to 359.
[[nodiscard]] std::uint32_t tag_hue(std::string_view tag);

} // namespace orlume
