// The built-in template texts, fixed formats and fixed words of the site.
//
// Markers are "{{ key }}"; the formats take positional "{}" placeholders.
// Every template text ends with a line feed, the last line included. The
// texts are the files of html/, embedded at build time.
#pragma once

#include <string>
#include <string_view>

namespace orlume {

// The blog's name, as the page shell shows it; the feed's channel title.
inline constexpr std::string_view BLOG_TITLE = "Brisaune";
inline constexpr std::string_view FEED_DESCRIPTION = "Mon feed";

// The shell of every page, with its "{{ blog-title }}" markers and the
// "{{ site-owner }}" of its footer; `page_template` fills both.
extern const std::string_view PAGE_TEMPLATE;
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

// The shell of every page, the blog's name in it and the owner's name in its
// footer; its "{{ content }}" is left for the page.
[[nodiscard]] std::string page_template(std::string_view site_owner);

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
