/*
 * Checks that order_listed sorts publications by the text of their dates, not by the days they
 * stand for.
 */
#include "orlume/build.hpp"

#include <gtest/gtest.h>

namespace orlume {
namespace {

// Fills the two fields that the test looks at and leaves the rest at their defaults.
Publication dated(std::string date, std::string name) {
  Publication publication;
  publication.metadata.date = std::move(date);
  publication.file_name = std::move(name);
  return publication;
}

// "mars" goes in before "mars bis" with the same date and must come out after it, so a stable sort
// in descending order would not pass.
TEST(OrderListed, NewestDateTextFirstAndEqualTextsReversed) {
  std::vector<Publication> listed{dated(" 2024-01-05", "janvier"), dated(" 2024-03-02", "mars"),
                                  dated("2023-01-01", "sans espace"),
                                  dated(" 2024-03-02", "mars bis")};
  order_listed(listed);
  std::vector<std::string> names;
  names.reserve(listed.size());
  for (const Publication &publication : listed) {
    names.push_back(publication.file_name);
  }
  // A date without its space sorts above every spaced one, whatever the year.
  EXPECT_EQ(names, (std::vector<std::string>{"sans espace", "mars bis", "mars", "janvier"}));
}

} // namespace
} // namespace orlume
