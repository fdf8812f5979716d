/*
 * Checks which parts of a text TagFinder reports as tags, in order of appearance.
 */
#include "types/tags.hpp"

#include <gtest/gtest.h>

namespace orlume {
namespace {

TEST(TagFinder, MatchesOfTheTagPattern) {
  const TagFinder finder;
  // A "#" needs a name after it. In "#x#y" the second "#" ends one tag and begins the next, and
  // letters and digits beyond ASCII count.
  const std::pair<std::string_view, std::vector<std::string_view>> cases[] = {
      {"Voir #code et #été-2024 ou a#b", {"#code", "#été-2024", "#b"}},
      {"##x", {"#x"}},
      {"# seul", {}},
      {"#Draft, #page_1 #x#y", {"#Draft", "#page_1", "#x", "#y"}},
      {"#日本 #٣", {"#日本", "#٣"}},
  };
  for (const auto &[text, expected] : cases) {
    SCOPED_TRACE(text);
    std::vector<std::string_view> tags;
    finder.find(text, tags);
    EXPECT_EQ(tags, expected);
  }
}

} // namespace
} // namespace orlume
