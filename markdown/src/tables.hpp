// Pipe tables: the delimiter row and the cells of a row.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "markdown/event.hpp"

namespace markdown::detail {

// "| :--- | ---: |": the alignments of its cells. False for any other line; a
// delimiter row holds at least one pipe.
bool parse_delimiter_row(std::string_view line, std::vector<Alignment> &alignments);

// The cells of a row: split at unescaped pipes, an opening and a closing
// pipe dropped, each cell without its surrounding white space.
void split_table_row(std::string_view line, std::vector<std::string_view> &cells);
std::size_t count_table_cells(std::string_view line);

} // namespace markdown::detail
