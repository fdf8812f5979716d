// The pages of the site as a whole, made from the listed publications after
// the note loop: the home page, the tags page and the feed.
#pragma once

#include <span>
#include <string_view>

#include "template/template.hpp"
#include "types/publication.hpp"

namespace orlume {

// The blog's name, as the page shell shows it; the feed's channel title.
inline constexpr std::string_view BLOG_TITLE = "Brisaune";
inline constexpr std::string_view FEED_DESCRIPTION = "Mon feed";

// One entry per publication, in list order, each rendered as its NoteItem.
[[nodiscard]] Template home_page(std::span<const Publication> listed);

// Every tag of the publications, in list order and duplicates kept, with the
// title and path of each publication that names it.
[[nodiscard]] TagIndex tag_index(std::span<const Publication> listed);

// The feed's channel with one item per publication, in list order, linked
// from `site_url`. Titles and links are escaped for XML, so that a title with
// "&" or "<" does not make the whole feed unreadable.
[[nodiscard]] Template feed(std::span<const Publication> listed, std::string_view site_url);

// `text` with "&", "<", ">", '"' and "'" written as character references.
[[nodiscard]] std::string xml_escape(std::string_view text);

} // namespace orlume
