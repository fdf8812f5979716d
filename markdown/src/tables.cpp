/*
 * Splits a table line into cells at its pipes and reads the column alignments from a delimiter
 * row. Both go through split_table_row, so header and delimiter cells are counted by the same
 * rules. The cells are views into the caller's line, which must outlive them.
 */
#include "tables.hpp"

#include "limits.hpp"
#include "scanners.hpp"

namespace markdown::detail {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space_or_tab(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_space_or_tab(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

} // namespace

void split_table_row(std::string_view line, std::vector<std::string_view> &cells) {
  cells.clear();
  line = trim(line);
  if (!line.empty() && line.front() == '|') {
    line.remove_prefix(1);
  }
  std::size_t cell_start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i; // an escaped pipe stays in the cell
      continue;
    }
    if (line[i] == '|') {
      cells.push_back(trim(line.substr(cell_start, i - cell_start)));
      cell_start = i + 1;
    }
  }
  // A closing pipe ends the row; without one, the rest is the last cell.
  if (cell_start < line.size() || cells.empty()) {
    cells.push_back(trim(line.substr(cell_start)));
  }
}

std::size_t count_table_cells(std::string_view line) {
  std::vector<std::string_view> cells;
  split_table_row(line, cells);
  return cells.size();
}

bool parse_delimiter_row(std::string_view line, std::vector<Alignment> &alignments) {
  alignments.clear();
  if (line.find('|') == std::string_view::npos) {
    return false;
  }
  std::vector<std::string_view> cells;
  split_table_row(line, cells);
  if (cells.size() > MAX_TABLE_COLUMNS) {
    return false;
  }
  for (std::string_view cell : cells) {
    const bool left = !cell.empty() && cell.front() == ':';
    // The size test stops a lone ":" from counting as both ends, which would remove two characters
    // from a cell of one.
    const bool right = cell.size() > 1 && cell.back() == ':';
    if (left) {
      cell.remove_prefix(1);
    }
    if (right) {
      cell.remove_suffix(1);
    }
    if (cell.empty() || cell.find_first_not_of('-') != std::string_view::npos) {
      // Alignments of earlier cells stay in the vector here, so callers must go by the result.
      return false;
    }
    alignments.push_back(left && right ? Alignment::Center
                         : left        ? Alignment::Left
                         : right       ? Alignment::Right
                                       : Alignment::None);
  }
  return !alignments.empty();
}

} // namespace markdown::detail
