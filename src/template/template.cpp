#include "template/template.hpp"

#include <cassert>
#include <cerrno>
#include <charconv>
#include <initializer_list>

#include "core/markdown_options.hpp"
#include "core/utf8.hpp"
#include "markdown/html.hpp"
#include "template/dates.hpp"
#include "template/post.hpp"
#include "template/templates.hpp"

namespace orlume {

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

std::string render_tag(const Template::Tag &tag) {
  // Pages are marked by this tag; it is not a subject worth a chip.
  if (tag.tag == "#Page") {
    return "";
  }
  return fill(fill(TAG_TEMPLATE, "tag", tag.tag), "tag-hue", std::to_string(tag_hue(tag.tag)));
}

int heading_level(std::string_view tag_name) {
  int level = 0;
  assert(tag_name.size() > 1 && tag_name.front() == 'h');
  tag_name.remove_prefix(1);
  [[maybe_unused]] const auto result =
      std::from_chars(tag_name.data(), tag_name.data() + tag_name.size(), level);
  assert(result.ec == std::errc{} && result.ptr == tag_name.data() + tag_name.size());
  return level;
}

std::string render_toc(const Template::Toc &toc) {
  // One list tag per change of level, whatever the jump; the lists opened
  // last are left open on purpose, the post template closes one.
  std::string out;
  int previous = 0;
  for (const auto &[tag_name, text] : toc.headings) {
    const int level = heading_level(tag_name);
    if (level < previous) {
      out.append("</ul>");
    } else if (level > previous) {
      out.append("<ul>");
    }
    out.append("<li>");
    out.append(apply_format(TOC_ENTRY_FORMAT, {anchor_id(text), text}));
    out.append("</li>");
    previous = level;
  }
  return out;
}

std::string render_image(const Template::Image &image) {
  const std::string_view size =
      image.size.empty() ? std::string_view("100%") : std::string_view(image.size);
  if (image.title.empty()) {
    return fill(fill(fill(IMAGE_TEMPLATE, "url", image.url), "alt", image.alt), "size", size);
  }
  const std::string caption = markdown::to_html(image.title, MARKDOWN_OPTIONS);
  std::string out = fill(FIGURE_TEMPLATE, "url", image.url);
  out = fill(out, "title", caption);
  out = fill(out, "alt", image.alt);
  return fill(out, "size", size);
}

std::string render_note_item(const Template::NoteItem &item) {
  const Publication &publication = item.publication;
  const std::string chips = tag_chips(publication.tags);
  std::string out = fill(NOTE_ITEM_TEMPLATE, "title", publication.title());
  out = fill(out, "url", publication.site_link());
  out = fill(out, "date", format_date(publication.metadata.date));
  return fill(out, "tags", chips);
}

} // namespace

std::string tag_page_item(const std::filesystem::path &note, std::string_view title) {
  // The page file of the note, next to the tags page.
  std::string link =
      to_link_text(std::filesystem::path(note.filename()).replace_extension("html").native());
  return render(Template{Template::TagPageItem{std::string(title), std::move(link)}}, "");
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
  std::uint32_t hash = 0;
  // Unsigned arithmetic wraps modulo 2^32, which the colours rely on.
  for_each_code_point(to_text_lossy(tag),
                      [&hash](std::uint32_t point) { hash = hash * 31U + point; });
  return hash % 360U;
}

std::string render(const Template &value, std::string_view site_owner) {
  // Each kind fills its keys in a fixed order: a value inserted early that
  // holds a later key's marker receives that key's value too.
  return std::visit(
      [site_owner](const auto &kind) -> std::string {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Template::RssItem>) {
          std::string out = fill(RSS_ITEM_TEMPLATE, "title", kind.title);
          out = fill(out, "link", kind.link);
          return fill(out, "pubdate", kind.pubdate);
        } else if constexpr (std::is_same_v<Kind, Template::Code>) {
          return fill(CODE_TEMPLATE, "content", kind.content);
        } else if constexpr (std::is_same_v<Kind, Template::Heading>) {
          return apply_format(HEADING_FORMAT,
                              {kind.tag_name, anchor_id(kind.text), kind.text, kind.tag_name});
        } else if constexpr (std::is_same_v<Kind, Template::Tag>) {
          return render_tag(kind);
        } else if constexpr (std::is_same_v<Kind, Template::Image>) {
          return render_image(kind);
        } else if constexpr (std::is_same_v<Kind, Template::Updated>) {
          return fill(UPDATED_TEMPLATE, "updated", kind.updated);
        } else if constexpr (std::is_same_v<Kind, Template::Youtube>) {
          return fill(YOUTUBE_TEMPLATE, "url", kind.url);
        } else if constexpr (std::is_same_v<Kind, Template::Toc>) {
          return render_toc(kind);
        } else if constexpr (std::is_same_v<Kind, Template::TagPageItem>) {
          return apply_format(TAG_PAGE_ITEM_FORMAT, {kind.link, kind.title});
        } else if constexpr (std::is_same_v<Kind, Template::NoteItem>) {
          return render_note_item(kind);
        } else {
          static_assert(std::is_same_v<Kind, Template::Footnote>);
          return fill(fill(FOOTNOTE_TEMPLATE, "id", kind.id), "definition", kind.definition);
        }
      },
      value.kind);
}

} // namespace orlume
