// The links of a note that lead nowhere on the site: a wiki link to no page,
// an embed or image of no file, a link or embed to a heading or block its
// note does not have. The preview lists them; the build does not.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "parse/note_library.hpp"

namespace orlume {

struct MissingLink {
  std::size_t line; // in the note, from 1, front matter included
  std::string text; // the link as the author wrote its form: "[[Note]]", "![[a.png]]"
};

// The wiki links of `content` whose note has no page (`has_page(note)`
// false), the images and embeds whose file is not there (`has_file(name)`
// false), and the links and embeds whose note lacks the heading or block
// they name (`has_part(target)` false; its note is empty for the note
// itself), in document order. Images at an address of their own
// ("https://", "//"), players and reference images are left out.
[[nodiscard]] std::vector<MissingLink>
find_missing_links(std::string_view content, const std::function<bool(std::string_view)> &has_page,
                   const std::function<bool(std::string_view)> &has_file,
                   const std::function<bool(const WikiTarget &)> &has_part);

} // namespace orlume
