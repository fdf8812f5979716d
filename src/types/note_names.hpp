// The names a note is known by on the site, each made from the note's path
// alone. Only the last component counts: the site is flat, so
// "…/Voyages/Mon billet.md" and "…/Mon billet.md" give the same names.
//
// The names do not all follow one rule, and the pages depend on each as it
// is: for "a.md.md" the title is "a", the page file "a.md.html", the tags
// page links to "a.md.html", wiki links name the note "a.md", and the home
// page and the feed link to "/a.html.html".
//
// Nothing is escaped for HTML or XML here, nor are "#", "%" or spaces
// percent-encoded: whoever writes a name into a page escapes it there.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orlume {

// The last component of `note` as text, invalid UTF-8 as U+FFFD:
// "…/Voyages/Mon billet.md" gives "Mon billet.md".
[[nodiscard]] std::string note_file_name(const std::filesystem::path &note);

// The title the pages show: `file_name` (as note_file_name gives it) with
// every ".md" removed, wherever it stands: "Mon billet.md" gives "Mon
// billet", "x.mdy.md" gives "xy".
[[nodiscard]] std::string note_title(std::string_view file_name);

// The note's page in the site folder: the last component of `note` with its
// last extension replaced by "html", bytes kept as they are: "a.md.md" gives
// "a.md.html", "notes" gives "notes.html".
[[nodiscard]] std::string page_file_name(const std::filesystem::path &note);

// The link of the home page and the feed: "/" then the last component of
// `note` with every ".md" turned into ".html", each byte of an ill-formed
// UTF-8 sequence percent-encoded so that the link still opens the file
// ("caf\xE9.md" gives "/caf%E9.html"). Unlike page_file_name, every ".md"
// changes: "a.md.md" gives "/a.html.html", which is no page of the site.
[[nodiscard]] std::string site_link(const std::filesystem::path &note);

// The link of the tags page, relative to it: page_file_name with each byte
// of an ill-formed UTF-8 sequence percent-encoded, as site_link does; so it
// always leads to the page ("a.md.md" gives "a.md.html").
[[nodiscard]] std::string tag_page_link(const std::filesystem::path &note);

// The name by which wiki links and embeds reach the note ("[[a.md]]" for
// "a.md.md"): page_file_name without its ".html", that is the last component
// of `note` without its last extension, bytes kept.
[[nodiscard]] std::string wiki_name(const std::filesystem::path &note);

// The page file that the note part of a wiki target names: `target` and
// ".html", so that wiki_page_file(wiki_name(note)) is page_file_name(note).
// The wiki link format writes its href by the same rule.
[[nodiscard]] std::string wiki_page_file(std::string_view target);

} // namespace orlume
