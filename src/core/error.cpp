/*
 * Builds the error text shown to the user: a command error is split into its message and causes,
 * then laid out with a lone cause unnumbered and several numbered from 0.
 */
#include "core/error.hpp"

#include <array>
#include <cstring>

namespace orlume {

std::string IoError::message() const {
  if (!error_number_) {
    return "stream did not contain valid UTF-8";
  }
  std::array<char, 256> buffer{};
  // GNU strerror_r: returns the description, not always in the buffer.
  const char *description = ::strerror_r(*error_number_, buffer.data(), buffer.size());
  return std::string(description) + " (os error " + std::to_string(*error_number_) + ")";
}

namespace {

// Appends a cause, its later lines indented to stand under its first one.
void append_indented(std::string &out, std::string_view text, std::string_view indent) {
  for (std::size_t newline = text.find('\n'); newline != std::string_view::npos;
       newline = text.find('\n')) {
    // The newline stays with its line, so the indent lands at the start of the next.
    out.append(text.substr(0, newline + 1));
    out.append(indent);
    text.remove_prefix(newline + 1);
  }
  out.append(text);
}

} // namespace

std::string format_report(std::string_view message, std::span<const std::string> causes) {
  std::string out = "Error: ";
  out.append(message);
  if (!causes.empty()) {
    out.append("\n\nCaused by:");
  }
  if (causes.size() == 1) {
    out.append("\n    ");
    append_indented(out, causes.front(), "    ");
  } else {
    // With no causes this loop does nothing, leaving the message alone.
    for (std::size_t index = 0; index < causes.size(); ++index) {
      const std::string number = std::to_string(index);
      out.append("\n");
      // Right-aligns the number in five columns: index 12 gets three spaces. The test keeps the
      // unsigned subtraction from wrapping at six digits.
      out.append(number.size() < 5 ? 5 - number.size() : 0, ' ');
      out.append(number);
      out.append(": ");
      // Seven spaces: the five number columns plus ": ".
      append_indented(out, causes[index], "       ");
    }
  }
  out.append("\n");
  return out;
}

std::string format_report(const CommandError &error) {
  const std::vector<std::string> causes = error.causes();
  return format_report(error.message(), causes);
}

} // namespace orlume
