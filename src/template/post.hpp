// The page of one note.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/text_sink.hpp"
#include "template/fragments.hpp"
#include "types/publication.hpp"

namespace orlume {

// The whole page of a note, handed to `take` piece by piece: `body` gives its
// converted HTML (once per "{{ content }}" of the templates) and `headings`
// are its headings in document order, which make the table of contents. The
// body is never held here, so a huge note's page costs no copy of it; a body
// in memory is `whole(body)`, a page in memory is `collect`ed. Unreadable
// dates show as empty texts; the page is made all the same.
void post_page(const Publication &publication, const Produce &body,
               const std::vector<TocEntry> &headings, std::string_view site_owner,
               const Take &take);

} // namespace orlume
