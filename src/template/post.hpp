// The page of one note, and the tag chips that the index pages share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "template/template.hpp"
#include "types/publication.hpp"

namespace orlume {

// One chip per tag, in order, duplicates kept and "#Page" left out; each
// chip ends with its own line feed.
[[nodiscard]] std::string tag_chips(const std::vector<std::string> &tags);

// The whole page of a note: `body` is its converted HTML and `headings` its
// headings in document order, which make the table of contents. Unreadable
// dates show as empty texts; the page is written all the same.
[[nodiscard]] std::string post_page(const Publication &publication, std::string_view body,
                                    const std::vector<Template::TocEntry> &headings,
                                    std::string_view site_owner);

} // namespace orlume
