// The pages of the site as a whole, made from the listed publications after
// the note loop: the home page, the tags page and the feed.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/output_folder.hpp"
#include "types/publication.hpp"

namespace orlume {

// The files of the index pages in the output folder.
inline constexpr std::string_view HOME_PAGE_FILE = "index.html";
inline constexpr std::string_view TAGS_PAGE_FILE = "tags.html";
inline constexpr std::string_view FEED_FILE = "rss.xml";

// The three index pages, written into `output` entry by entry, so that none
// of them is ever held whole.
//
// "index.html": one entry per publication, in list order, with its date,
// link, title and chips.
[[nodiscard]] Outcome write_home_page(std::span<const Publication> listed,
                                      const OutputFolder &output, std::string_view site_owner);
// "tags.html": one section per tag of the publications, in byte order (upper
// case first, accented letters last), each listing the publications that
// name it, in list order, duplicates kept.
[[nodiscard]] Outcome write_tags_page(std::span<const Publication> listed,
                                      const OutputFolder &output, std::string_view site_owner);
// "rss.xml": the feed's channel with one item per publication, in list
// order, linked from `site_url`. Titles and links are escaped for XML, so
// that a title with "&" or "<" does not make the whole feed unreadable.
[[nodiscard]] Outcome write_feed(std::span<const Publication> listed, std::string_view site_url,
                                 const OutputFolder &output);

// `text` with "&", "<", ">", '"' and "'" written as character references.
[[nodiscard]] std::string xml_escape(std::string_view text);

} // namespace orlume
