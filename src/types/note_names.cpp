/*
 * Derives the names of a note from the last component of its path, by two different rules. Titles
 * and site links replace every ".md" in the text, while page files and wiki names touch only the
 * last extension.
 */
#include "types/note_names.hpp"

#include "core/utf8.hpp"

namespace orlume {
namespace {

// Every occurrence of `from`, left to right and without overlaps, replaced.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t found = text.find(from); found != std::string_view::npos;
       found = text.find(from, start)) {
    result.append(text.substr(start, found - start));
    result.append(to);
    // The search goes on in `text`, never in `result`, so halves that meet are not matched again:
    // removing ".md" from "a.m.mdd" leaves "a.md".
    start = found + from.size();
  }
  result.append(text.substr(start));
  return result;
}

} // namespace

std::string note_file_name(const std::filesystem::path &note) {
  return to_text_lossy(note.filename().native());
}

std::string note_title(std::string_view file_name) {
  return replace_all(file_name, ".md", "");
}

// A leading dot starts no extension: ".md" gives ".md.html", in step with wiki_name, which gives
// ".md".
std::string page_file_name(const std::filesystem::path &note) {
  return note.filename().replace_extension("html").native();
}

std::string site_link(const std::filesystem::path &note) {
  return "/" + replace_all(to_link_text(note.filename().native()), ".md", ".html");
}

std::string tag_page_link(const std::filesystem::path &note) {
  return to_link_text(page_file_name(note));
}

std::string wiki_name(const std::filesystem::path &note) {
  return note.stem().native();
}

std::string wiki_page_file(std::string_view target) {
  std::string name(target);
  name.append(".html");
  return name;
}

} // namespace orlume
