// The one error value of every command, its sources, and its report.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

namespace orlume {

// A failed file-system or process operation: an operating-system error number,
// or a text that was expected to be UTF-8 and is not.
class IoError {
public:
  static IoError from_errno(int error_number) { return IoError(error_number); }
  static IoError invalid_utf8() { return IoError(std::nullopt); }

  // The errno value; none for the UTF-8 failure.
  [[nodiscard]] std::optional<int> os_error() const { return error_number_; }
  // "{description} (os error {n})", or "stream did not contain valid UTF-8".
  [[nodiscard]] std::string message() const;

  friend bool operator==(const IoError &, const IoError &) = default;

private:
  explicit IoError(std::optional<int> error_number) : error_number_(error_number) {}
  std::optional<int> error_number_;
};

// A failure met while walking a folder tree, on a given entry when known.
struct WalkError {
  std::optional<std::filesystem::path> path;
  IoError io;

  [[nodiscard]] std::string message() const;
};

// An output folder that orlume refuses to write into or send, because someone
// else could have put it there or could change what is in it, or because
// push finds nothing built there.
struct UnsafeOutputDir {
  std::filesystem::path path;
  std::string reason;

  [[nodiscard]] std::string message() const;
};

// Why a note cannot be published; the values are part of the record format.
enum class PublicationError { EmptyDate = 0, EmptyTag = 1 };

[[nodiscard]] std::string_view message(PublicationError error);

// The single error type of all commands. It owns one source error and never
// adds text of its own: its message and causes are the source's.
class CommandError {
public:
  using Source = std::variant<IoError, WalkError, PublicationError, UnsafeOutputDir>;

  // Implicit on purpose: every source converts into the command error.
  // NOLINTBEGIN(google-explicit-constructor)
  CommandError(IoError source) : source_(source) {}
  CommandError(WalkError source) : source_(std::move(source)) {}
  CommandError(PublicationError source) : source_(source) {}
  CommandError(UnsafeOutputDir source) : source_(std::move(source)) {}
  // NOLINTEND(google-explicit-constructor)

  [[nodiscard]] const Source &source() const { return source_; }
  [[nodiscard]] std::string message() const;
  // The underlying errors, outermost first.
  [[nodiscard]] std::vector<std::string> causes() const;

private:
  Source source_;
};

// What a command returns: success, or the error that ended it.
using Outcome = tl::expected<void, CommandError>;

// The report the user sees on standard error, final newline included.
[[nodiscard]] std::string format_report(std::string_view message,
                                        std::span<const std::string> causes);
[[nodiscard]] std::string format_report(const CommandError &error);

} // namespace orlume
