#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orlume {

// Date texts come raw from the front matter, usually with the space that
// followed "=". A text that is not a real "year-month-day" date gives an empty
// result: a bad date never stops a build.

// "dd/mm/yyyy", the form shown on pages and used in datetime attributes.
// Years outside 0..9999 keep their sign ("+12024", "-0001").
std::string format_date(std::string_view text);

// The page form of the update date, or empty when the note has none.
std::string format_updated(std::optional<std::string_view> updated);

// The feed form at midnight UTC, e.g. "Fri, 5 Jan 2024 00:00:00 +0000".
// Empty when the year is outside 0..9999, which that form cannot write.
std::string feed_date(std::string_view text);

} // namespace orlume
