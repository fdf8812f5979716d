// Test helpers that write expected page text out by hand, so that the tests
// do not lean on the template constants they check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "template/templates.hpp"

namespace orlume::testing {

// One template line: indentation, text, line feed.
inline std::string line(int spaces, std::string_view text) {
  return std::string(static_cast<std::size_t>(spaces), ' ') + std::string(text) + "\n";
}

// The chip of a tag.
inline std::string chip(std::string_view tag, std::uint32_t hue) {
  const std::string t(tag);
  return "<a href=\"tags.html#" + t + "\" id=\"" + t +
         "\" class=\"tag\" style=\"--tag-hue: " + std::to_string(hue) + "\">" + t + "</a>\n";
}

// The page shell of owner "Testeur" with `content` on its content line.
inline std::string page(std::string_view content) {
  std::string shell = page_template("Testeur");
  const std::string marker = line(32, "{{ content }}");
  const std::size_t at = shell.find(marker);
  EXPECT_NE(at, std::string::npos);
  return shell.replace(at, marker.size(), line(32, content));
}

} // namespace orlume::testing
