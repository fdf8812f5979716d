// The one option set of every Markdown parse of orlume.
#pragma once

#include "markdown/event.hpp"

namespace orlume {

// Every extension: notes, tags, footnotes, link checks and image captions are
// all read the same way.
inline constexpr markdown::Options MARKDOWN_OPTIONS = markdown::Options::all();

} // namespace orlume
