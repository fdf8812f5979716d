// The languages a code block may name in its info string, and the
// KSyntaxHighlighting definition that colours each of them.
#pragma once

#include <span>
#include <string_view>

namespace orlume {

struct Grammar {
  std::string_view name;
  std::string_view extensions; // separated by single spaces
  // The KSyntaxHighlighting definition that fits best; empty when the
  // library has none, and the block is coloured as plain text.
  std::string_view definition;
};

// All 75 grammars, in the order the lookup depends on; the first is
// "Plain Text".
[[nodiscard]] std::span<const Grammar> grammars();

// The grammar of an info string: the last grammar listing it as an
// extension, else the last one of that name, else Plain Text. Both tests
// ignore ASCII letter case and compare the whole string.
[[nodiscard]] const Grammar &find_grammar(std::string_view language);

} // namespace orlume
