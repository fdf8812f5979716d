/*
 * Turns each kind of failure into the text a user reads. A CommandError forwards to whichever
 * source its variant holds, and a walk failure in turn builds on its inner IoError. The last
 * function joins the two halves: it takes the message and causes from the error and passes them to
 * the overload that lays out the report.
 */
#include "core/error.hpp"

#include <array>
#include <cstring>

#include "core/utf8.hpp"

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

std::string WalkError::message() const {
  if (!path) {
    return io.message();
  }
  return "IO error for operation on " + to_text_lossy(path->native()) + ": " + io.message();
}

std::string UnsafeOutputDir::message() const {
  return "refusing to use the output folder " + to_text_lossy(path.native()) + ": " + reason;
}

std::string_view message(PublicationError error) {
  switch (error) {
  case PublicationError::EmptyDate:
    return "Pas de date";
  case PublicationError::EmptyTag:
    return "Pas de tag";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "";
}

std::string CommandError::message() const {
  return std::visit(
      [](const auto &source) -> std::string {
        using T = std::decay_t<decltype(source)>;
        if constexpr (std::is_same_v<T, PublicationError>) {
          // Qualified because the member message() hides the free function of that name here.
          return std::string(orlume::message(source));
        } else {
          return source.message();
        }
      },
      source_);
}

// Only a WalkError wraps another error, so the list has one entry or none.
std::vector<std::string> CommandError::causes() const {
  if (const auto *walk = std::get_if<WalkError>(&source_)) {
    return {walk->io.message()};
  }
  return {};
}

namespace {

// Appends a cause, its later lines indented to stand under its first one.
void append_indented(std::string &out, std::string_view text, std::string_view indent) {
  // With a four-space indent, "a\nb" becomes "a\n    b"; text without a line feed skips the loop.
  for (std::size_t newline = text.find('\n'); newline != std::string_view::npos;
       newline = text.find('\n')) {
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
    // With no causes this loop adds nothing.
    for (std::size_t index = 0; index < causes.size(); ++index) {
      const std::string number = std::to_string(index);
      out.append("\n");
      // Pads the index to five columns; the test keeps the unsigned subtraction from wrapping on
      // longer numbers.
      out.append(number.size() < 5 ? 5 - number.size() : 0, ' ');
      out.append(number);
      out.append(": ");
      // Seven spaces match the five columns plus ": ".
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
