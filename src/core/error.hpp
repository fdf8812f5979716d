// The one error value of every command, the I/O failure that every layer
// meets, and the report the user reads.
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// What a failure of any layer gives its report: `message()` (a member, or a
// free `message(source)` for an enumeration), and optionally `causes()`, the
// underlying errors, outermost first. Each layer declares its failures next to
// its code; this one knows none of them.
template <class T>
concept HasMessage = requires(const T &source) {
  { source.message() } -> std::convertible_to<std::string_view>;
};
template <class T>
concept HasMessageFunction = requires(const T &source) {
  { message(source) } -> std::convertible_to<std::string_view>;
};
template <class T>
concept ErrorSource = HasMessage<T> || HasMessageFunction<T>;

namespace detail {

template <ErrorSource Source> std::string message_of(const Source &source) {
  if constexpr (HasMessage<Source>) {
    return std::string(source.message());
  } else {
    return std::string(message(source)); // found next to the source's type
  }
}

} // namespace detail

// The single error type of all commands. It owns one source error and never
// adds text of its own: its message and causes are the source's. Copies share
// the source, which never changes.
class CommandError {
public:
  // Implicit on purpose: every source converts into the command error.
  template <class Source>
  requires(!std::same_as<Source, CommandError> && ErrorSource<Source>)
      CommandError(Source source) // NOLINT(google-explicit-constructor)
      : source_(std::make_shared<const Held<Source>>(std::move(source))) {}

  [[nodiscard]] std::string message() const { return source_->message(); }
  // The underlying errors, outermost first.
  [[nodiscard]] std::vector<std::string> causes() const { return source_->causes(); }
  // The source when it is a `Source`, else null: for a caller that acts on
  // one kind of failure.
  template <ErrorSource Source> [[nodiscard]] const Source *source_if() const {
    const auto *held = dynamic_cast<const Held<Source> *>(source_.get());
    return held != nullptr ? &held->source : nullptr;
  }

private:
  struct AnySource {
    AnySource() = default;
    AnySource(const AnySource &) = delete;
    AnySource &operator=(const AnySource &) = delete;
    AnySource(AnySource &&) = delete;
    AnySource &operator=(AnySource &&) = delete;
    virtual ~AnySource() = default;
    [[nodiscard]] virtual std::string message() const = 0;
    [[nodiscard]] virtual std::vector<std::string> causes() const = 0;
  };

  template <class Source> struct Held final : AnySource {
    explicit Held(Source held) : source(std::move(held)) {}
    [[nodiscard]] std::string message() const override { return detail::message_of(source); }
    [[nodiscard]] std::vector<std::string> causes() const override {
      if constexpr (requires { source.causes(); }) {
        return source.causes();
      } else {
        return {};
      }
    }
    Source source;
  };

  std::shared_ptr<const AnySource> source_;
};

// What a command returns: success, or the error that ended it.
using Outcome = tl::expected<void, CommandError>;

// The report the user sees on standard error, final newline included.
[[nodiscard]] std::string format_report(std::string_view message,
                                        std::span<const std::string> causes);
[[nodiscard]] std::string format_report(const CommandError &error);

} // namespace orlume
