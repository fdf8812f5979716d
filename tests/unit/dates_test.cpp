#include "template/dates.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace orlume {
namespace {

struct DateCase {
  std::string_view text;
  std::string_view page;
  std::string_view feed;
};

TEST(Dates, PageAndFeedForms) {
  const DateCase cases[] = {
      // As stored after "date = ", with and without padding of month and day.
      {" 2024-01-05", "05/01/2024", "Fri, 5 Jan 2024 00:00:00 +0000"},
      {"2024-1-5", "05/01/2024", "Fri, 5 Jan 2024 00:00:00 +0000"},
      {" 2023-12-31", "31/12/2023", "Sun, 31 Dec 2023 00:00:00 +0000"},
      {" 2024-01-01", "01/01/2024", "Mon, 1 Jan 2024 00:00:00 +0000"},
      {"1970-01-01", "01/01/1970", "Thu, 1 Jan 1970 00:00:00 +0000"},
      // White space is skipped before each number, and only there.
      {"\t2024-\n03- 1", "01/03/2024", "Fri, 1 Mar 2024 00:00:00 +0000"},
      {" 2024 -01-05", "", ""},
      {" 2024-01 -05", "", ""},
      // Leap years by the Gregorian rule.
      {" 2024-02-29", "29/02/2024", "Thu, 29 Feb 2024 00:00:00 +0000"},
      {"2000-02-29", "29/02/2000", "Tue, 29 Feb 2000 00:00:00 +0000"},
      {" 2023-02-29", "", ""},
      {"1900-02-29", "", ""},
      {" 2024-02-30", "", ""},
      {" 2024-04-31", "", ""},
      {" 2024-00-10", "", ""},
      {" 2024-13-01", "", ""},
      {" 2024-01-00", "", ""},
      // Short and zero years are written on four digits.
      {" 24-01-05", "05/01/0024", "Fri, 5 Jan 0024 00:00:00 +0000"},
      {"0-01-01", "01/01/0000", "Sat, 1 Jan 0000 00:00:00 +0000"},
      {"-0-02-29", "29/02/0000", "Tue, 29 Feb 0000 00:00:00 +0000"},
      {"+9999-12-31", "31/12/9999", "Fri, 31 Dec 9999 00:00:00 +0000"},
      // A sign allows any number of digits; outside 0..9999 there is no feed form.
      {"+02024-01-05", "05/01/2024", "Fri, 5 Jan 2024 00:00:00 +0000"},
      {"+12024-01-05", "05/01/+12024", ""},
      {"+10000-01-01", "01/01/+10000", ""},
      {"-0001-01-05", "05/01/-0001", ""},
      {" -2024-01-05", "05/01/-2024", ""},
      {"+32768-01-01", "", ""},
      {"+99999999999999999999-01-01", "", ""},
      {"+-01-05", "", ""},
      {"+ 2024-01-05", "", ""},
      // Digit counts: at most four for an unsigned year, two for month and day.
      {"12024-01-05", "", ""},
      {"2024-001-05", "", ""},
      {"2024-01-005", "", ""},
      {"2024-+1-05", "", ""},
      // Nothing may follow the day.
      {" 2024-01-05 ", "", ""},
      {" 2024-01-05\n", "", ""},
      {" 2024-01-05T00:00", "", ""},
      // Other shapes.
      {"", "", ""},
      {"   ", "", ""},
      {" 2024-01", "", ""},
      {"2024/01/05", "", ""},
      {"05/01/2024", "", ""},
      {"janvier 2024", "", ""},
      {" \"2024-01-05\"", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    EXPECT_EQ(format_date(c.text), c.page);
    EXPECT_EQ(feed_date(c.text), c.feed);
  }
}

TEST(Dates, UpdatedIsTheOptionalPageForm) {
  EXPECT_EQ(format_updated(std::nullopt), "");
  const std::optional<std::string> updated = " 2024-02-10";
  EXPECT_EQ(format_updated(updated), "10/02/2024");
  EXPECT_EQ(format_updated(std::optional<std::string>{" 2024-02-30"}), "");
}

} // namespace
} // namespace orlume
