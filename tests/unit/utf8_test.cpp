#include "core/utf8.hpp"

#include <string>

#include <gtest/gtest.h>

namespace orlume {
namespace {

constexpr std::string_view FFFD = "\xEF\xBF\xBD";

struct Utf8Case {
  std::string_view bytes;
  bool valid;
  std::string lossy;
};

TEST(Utf8, ValidityAndLossyConversion) {
  const std::string r(FFFD);
  const Utf8Case cases[] = {
      {"", true, ""},
      {"plain ascii", true, "plain ascii"},
      {"été €20 😀", true, "été €20 😀"},
      {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"}, // U+10FFFF, the last code point
      {"a\xFF"
       "b",
       false, "a" + r + "b"},                     // a byte that never occurs
      {"\x80", false, r},                         // lone continuation byte
      {"\xC0\xAF", false, r + r},                 // overlong: both bytes bad
      {"\xE0\x80\xAF", false, r + r + r},         // overlong three-byte form
      {"\xED\xA0\x80", false, r + r + r},         // surrogate U+D800
      {"\xF4\x90\x80\x80", false, r + r + r + r}, // above U+10FFFF
      {"\xF0\x9F\x98", false, r},                 // truncated at the end: one subpart
      {"\xF0\x9F\x98 x", false, r + " x"},        // truncated before a space
      {"\xE2\x82"
       "\xE2\x82\xAC",
       false, r + "€"}, // truncated, then a whole sequence
  };
  for (const Utf8Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(to_text_lossy(c.bytes), c.lossy);
  }
}

// A file name as a link: what is text stays, each bad byte is encoded.
TEST(Utf8, LinkTextEncodesTheBytesOfIllFormedSequencesOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Été 100% sûr.html", "Été 100% sûr.html"},
      {"caf\xE9.html", "caf%E9.html"},
      {"\xF0\x9F\x98 x", "%F0%9F%98 x"},
      {"\xC0\xAF\xFF", "%C0%AF%FF"},
  };
  for (const auto &[bytes, link] : cases) {
    EXPECT_EQ(to_link_text(bytes), link) << testing::PrintToString(std::string(bytes));
  }
}

// Long ASCII runs are checked a word at a time: a bad byte or a sequence is
// found wherever it falls in or across a word.
TEST(Utf8, ValidityAtEveryPlaceOfALongText) {
  for (std::size_t at = 0; at < 40; ++at) {
    std::string text(40, 'a');
    text.insert(at, "\xC3\xA9"); // é
    EXPECT_TRUE(is_valid_utf8(text)) << at;
    text.insert(at, "\xFF");
    EXPECT_FALSE(is_valid_utf8(text)) << at;
  }
}

TEST(Utf8, NulIsValid) {
  EXPECT_TRUE(is_valid_utf8(std::string_view("a\0b", 3)));
}

} // namespace
} // namespace orlume
