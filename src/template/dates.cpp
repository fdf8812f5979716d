/*
 * Turns a stored date text into the page form or the feed form. Both go through DateReader, which
 * eats the text from the front and gives a date only when the whole text names a real calendar
 * day. The formatters turn a failed read into an empty string, and the feed form also refuses
 * years that four digits cannot hold.
 */
#include "template/dates.hpp"

#include <array>
#include <chrono>
#include <cstddef>

namespace orlume {
namespace {

using std::chrono::year_month_day;

// The C locale's white space: the stored text may carry any of it.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Each helper removes what it accepts from the front of rest_, so the calls in read() must follow
// the order of the text. One reader serves one read().
class DateReader {
public:
  explicit DateReader(std::string_view text) : rest_(text) {}

  // "%Y-%m-%d": white space may precede each number, nothing may follow the day.
  std::optional<year_month_day> read() {
    const auto y = year();
    if (!y || !take('-'))
      return std::nullopt;
    skip_space();
    // In "2024-001-05" this takes "00", and take('-') then fails on the "1" left over.
    const auto m = number(1, 2, 99);
    if (!m || !take('-'))
      return std::nullopt;
    skip_space();
    const auto d = number(1, 2, 99);
    if (!d || !rest_.empty())
      return std::nullopt;
    const year_month_day date{std::chrono::year{*y}, std::chrono::month{static_cast<unsigned>(*m)},
                              std::chrono::day{static_cast<unsigned>(*d)}};
    // The digit limits let through month 13, day 0 and "2023-02-29"; this test rejects them.
    if (!date.ok())
      return std::nullopt;
    return date;
  }

private:
  // The largest year std::chrono::year holds; anything beyond cannot name a date.
  static constexpr int MAX_MAGNITUDE = 32767;

  // A signed year may have any number of digits, right after the sign; an
  // unsigned one one to four.
  std::optional<int> year() {
    skip_space();
    if (!rest_.empty() && (rest_.front() == '+' || rest_.front() == '-')) {
      const bool negative = rest_.front() == '-';
      rest_.remove_prefix(1);
      // Leading zeros are harmless here: "+0002024" reads as 2024.
      const auto magnitude = number(1, std::string_view::npos, MAX_MAGNITUDE);
      if (!magnitude)
        return std::nullopt;
      return negative ? -*magnitude : *magnitude;
    }
    // Without a sign, "12024-01-05" stops after "1202" and read() fails on the "4" where it wants
    // a dash.
    return number(1, 4, MAX_MAGNITUDE);
  }

  // Reads min_digits to max_digits digits; fails when fewer are there or the
  // value exceeds limit.
  std::optional<int> number(std::size_t min_digits, std::size_t max_digits, int limit) {
    int value = 0;
    std::size_t count = 0;
    while (count < max_digits && count < rest_.size() && is_digit(rest_[count])) {
      value = value * 10 + (rest_[count] - '0');
      // Tested after every digit, so with the largest limit value never passes 32767 * 10 + 9 =
      // 327679, and a long run of digits cannot overflow int.
      if (value > limit)
        return std::nullopt;
      ++count;
    }
    if (count < min_digits)
      return std::nullopt;
    rest_.remove_prefix(count);
    return value;
  }

  void skip_space() {
    while (!rest_.empty() && is_space(rest_.front()))
      rest_.remove_prefix(1);
  }

  bool take(char c) {
    if (rest_.empty() || rest_.front() != c)
      return false;
    rest_.remove_prefix(1);
    return true;
  }

  std::string_view rest_;
};

std::optional<year_month_day> read_date(std::string_view text) {
  return DateReader{text}.read();
}

// Pads but never cuts: 5 at width 2 gives "05", while 12024 at width 4 stays whole.
void append_padded(std::string &out, unsigned value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width)
    out.append(width - digits.size(), '0');
  out += digits;
}

bool has_four_digit_year(const year_month_day &date) {
  const int y = static_cast<int>(date.year());
  return y >= 0 && y <= 9999;
}

} // namespace

std::string format_date(std::string_view text) {
  const auto date = read_date(text);
  if (!date)
    return {};
  std::string out;
  append_padded(out, static_cast<unsigned>(date->day()), 2);
  out += '/';
  append_padded(out, static_cast<unsigned>(date->month()), 2);
  out += '/';
  const int y = static_cast<int>(date->year());
  if (y < 0)
    out += '-';
  else if (y > 9999)
    out += '+';
  // The sign is already written, so only the magnitude is padded: -1 becomes "-0001".
  append_padded(out, static_cast<unsigned>(y < 0 ? -y : y), 4);
  return out;
}

std::string format_updated(std::optional<std::string_view> updated) {
  return updated ? format_date(*updated) : std::string{};
}

std::string feed_date(std::string_view text) {
  static constexpr std::array<std::string_view, 7> WEEKDAYS = {"Sun", "Mon", "Tue", "Wed",
                                                               "Thu", "Fri", "Sat"};
  static constexpr std::array<std::string_view, 12> MONTHS = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto date = read_date(text);
  if (!date || !has_four_digit_year(*date))
    return {};
  // c_encoding() counts from Sunday as 0, the order of WEEKDAYS: 5 January 2024 gives 5, "Fri".
  const std::chrono::weekday weekday{std::chrono::sys_days{*date}};
  std::string out{WEEKDAYS.at(weekday.c_encoding())};
  out += ", ";
  out += std::to_string(static_cast<unsigned>(date->day()));
  out += ' ';
  // read_date gives only valid dates, so the month is 1 to 12 and the index 0 to 11.
  out += MONTHS.at(static_cast<unsigned>(date->month()) - 1);
  out += ' ';
  append_padded(out, static_cast<unsigned>(static_cast<int>(date->year())), 4);
  out += " 00:00:00 +0000";
  return out;
}

} // namespace orlume
