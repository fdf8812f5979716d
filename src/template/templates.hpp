// The built-in template texts and fixed formats of the generated site.
//
// Markers are "{{ key }}"; the formats take positional "{}" placeholders.
// Every template line ends with a line feed, the last one included.
#pragma once

#include <string>
#include <string_view>

namespace orlume {

// The shell of every page; the owner's name goes in the footer.
[[nodiscard]] std::string page_template(std::string_view site_owner);

extern const std::string_view POST_TEMPLATE;
extern const std::string_view UPDATED_TEMPLATE;
extern const std::string_view TAG_TEMPLATE;
extern const std::string_view FIGURE_TEMPLATE;
extern const std::string_view IMAGE_TEMPLATE;
extern const std::string_view YOUTUBE_TEMPLATE;
extern const std::string_view NOTE_ITEM_TEMPLATE;
extern const std::string_view FOOTNOTE_TEMPLATE;
extern const std::string_view RSS_TEMPLATE;
extern const std::string_view RSS_ITEM_TEMPLATE;
extern const std::string_view CODE_TEMPLATE;

// The home page entries.
inline constexpr std::string_view HOME_PAGE_FORMAT = "<div id=homepage><ul>{}</ul></div>";
// The tag sections.
inline constexpr std::string_view TAG_PAGE_FORMAT = "<div id=tagpage>{}</div>";
// Link, then title.
inline constexpr std::string_view TAG_PAGE_ITEM_FORMAT = "<li><a href=\"{}\">{}</a></li>";
// Tag name, anchor, text, tag name.
inline constexpr std::string_view HEADING_FORMAT = "<{} id='{}'>{}</{}>";
// Anchor, then text.
inline constexpr std::string_view TOC_ENTRY_FORMAT = "<a href='#{}'>{}</a>";

} // namespace orlume
