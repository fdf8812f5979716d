// A text handed over piece by piece, so that one too large to hold never is
// held: what takes it, what gives it, and the in-memory case.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace orlume {

// Takes a text piece by piece, in order.
using Take = std::function<void(std::string_view)>;

// Hands a text piece by piece, in order, to the function it is given; it
// gives the same pieces each time it runs.
using Produce = std::function<void(const Take &)>;

// What `produce` gives, in one string.
[[nodiscard]] inline std::string collect(const Produce &produce) {
  std::string text;
  produce([&text](std::string_view piece) { text.append(piece); });
  return text;
}

// A text that is whole already, as one piece; `text` must outlive the result.
[[nodiscard]] inline Produce whole(std::string_view text) {
  return [text](const Take &take) { take(text); };
}

} // namespace orlume
