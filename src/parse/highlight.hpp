// Code blocks as syntax-coloured HTML: one span per run of one style, its
// colour given inline, so that the colours need no stylesheet.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace orlume {

struct Grammar;

struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;

  friend bool operator==(const Colour &, const Colour &) = default;
};

struct Style {
  Colour foreground;
  Colour background;
  bool bold = false;
  bool underline = false;
  bool italic = false;

  friend bool operator==(const Style &, const Style &) = default;
};

struct StyledPiece {
  Style style;
  std::string_view text;
};

// Appends the HTML of one line from the pieces that cover it. A piece that
// has the previous piece's style, or is only white space on the same
// background, joins the previous span. Only the foreground colour and the
// font flags are written.
void append_line_html(std::string &out, std::span<const StyledPiece> pieces);

// The highlighting library's grammars, loaded lazily, and the colour theme
// "base16-ocean.dark". Creating one is costly: a build makes one and passes
// it to every note.
class Highlighter {
public:
  Highlighter();
  ~Highlighter();
  Highlighter(const Highlighter &) = delete;
  Highlighter &operator=(const Highlighter &) = delete;

  // Appends the coloured lines of a code block whose info string is
  // `language`. Each line keeps its line feed, inside its last span. Any
  // bytes are accepted.
  void highlight(std::string_view language, std::string_view code, std::string &out);

  // Whether the library has the definition that `grammar` names; grammars
  // without one are plain text.
  [[nodiscard]] bool has_definition(const Grammar &grammar);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace orlume
