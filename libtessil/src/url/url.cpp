/*
 * Parses a string, optionally against a base URL, into a Url, and writes a Url back as a string.
 * The parser is a state machine: run() feeds one character at a time to step(), which hands it to
 * the method of the current state. These methods share the pointer, the buffer and the Url being
 * built, and select the next state themselves. A method that wants the next state to see the same
 * character calls back() to undo the loop's increment. The scheme has to be set before special()
 * is asked, since slashes, hosts, ports and queries are treated differently for special schemes.
 */
#include "url/url.hpp"

#include <algorithm>
#include <cstdint>

#include "core/utf8.hpp"
#include "url/encoding.hpp"
#include "url/host.hpp"

namespace url {
namespace {

// --- Schemes --------------------------------------------------------------

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") {
    return 80;
  }
  if (scheme == "https" || scheme == "wss") {
    return 443;
  }
  if (scheme == "ftp") {
    return 21;
  }
  return std::nullopt;
}

// "file" is named apart because it is special without having a default port.
bool is_special_scheme(std::string_view scheme) {
  return scheme == "file" || default_port(scheme).has_value();
}

// --- Paths ----------------------------------------------------------------

bool is_windows_drive_letter(std::string_view text, bool normalized_only = false) {
  // Input may write the drive as "C|", while a path already stored in a Url has "C:", which is
  // what `normalized_only` asks for.
  return text.size() == 2 && is_ascii_alpha(text[0]) &&
         (text[1] == ':' || (!normalized_only && text[1] == '|'));
}

bool starts_with_windows_drive_letter(std::string_view text) {
  if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) {
    return false;
  }
  if (text.size() == 2) {
    return true;
  }
  // The drive must be a whole segment: "C:/x" counts, "C:x" does not.
  const char c = text[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// The path encoding leaves "%" alone, so an escaped dot arrives here as "%2e" or "%2E" and has to
// count as a dot.
bool is_single_dot(std::string_view segment) {
  return segment == "." || orlume::equal_ignoring_ascii_case(segment, "%2e");
}

bool is_double_dot(std::string_view segment) {
  return segment == ".." || orlume::equal_ignoring_ascii_case(segment, ".%2e") ||
         orlume::equal_ignoring_ascii_case(segment, "%2e.") ||
         orlume::equal_ignoring_ascii_case(segment, "%2e%2e");
}

void shorten_path(Url &url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_windows_drive_letter(url.path[0], true)) {
    return;
  }
  if (!url.path.empty()) {
    url.path.pop_back();
  }
}

// --- The parser -------------------------------------------------------------

enum class State : std::uint8_t {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// The input with leading and trailing C0 controls and spaces trimmed, tabs and
// line breaks removed.
std::string cleaned(std::string_view input) {
  // Without the cast, bytes from 0x80 up could be negative where char is signed, and would be
  // trimmed as controls.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
    input.remove_prefix(1);
  }
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) {
    input.remove_suffix(1);
  }
  std::string out;
  out.reserve(input.size());
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') {
      out += c;
    }
  }
  return out;
}

class UrlParser {
public:
  // The input is copied, but the base is only pointed to and must outlive the parser.
  UrlParser(std::string_view input, const Url *base) : input_(cleaned(input)), base_(base) {}

  std::optional<Url> run();

private:
  // Lies outside 0 to 255, so a zero byte in the input is not taken for the end.
  static constexpr int END = -1;

  [[nodiscard]] std::size_t size() const { return input_.size(); }
  [[nodiscard]] int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < size()
               ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
               : END;
  }
  // The input from the current character on, and after it.
  [[nodiscard]] std::string_view from_pointer() const {
    return std::string_view(input_).substr(std::min(static_cast<std::size_t>(pointer_), size()));
  }
  // At the end pointer_ + 1 is past size(), and substr would throw without the clamp.
  [[nodiscard]] std::string_view remaining() const {
    return std::string_view(input_).substr(
        std::min(static_cast<std::size_t>(pointer_ + 1), size()));
  }
  [[nodiscard]] bool special() const { return is_special_scheme(url_.scheme); }
  void back() { --pointer_; } // the loop's increment brings the pointer back to this character

  // Each returns false when the input is no URL.
  bool step(int c);
  void special_relative_or_authority(int c);
  void path_or_authority(int c);
  void relative_slash(int c);
  void special_authority_slashes(int c);
  void special_authority_ignore_slashes(int c);
  void file_slash(int c);
  void fragment(int c);
  bool scheme_start(int c);
  bool scheme(int c);
  bool no_scheme(int c);
  bool relative(int c);
  bool authority(int c);
  bool host(int c);
  bool port(int c);
  bool file(int c);
  bool file_host(int c);
  bool path(int c);
  void path_start(int c);
  bool open_query_or_fragment(int c);
  void take_authority_of_base();
  void opaque_path(int c);
  void query(int c);

  std::string input_;
  // Null when there is no base. The relative states use it unchecked, as they are entered only
  // with one.
  const Url *base_;
  Url url_;
  State state_ = State::SchemeStart;
  std::ptrdiff_t pointer_ = 0;
  // Text of the part being read. It is emptied before a state hands over, except when file_host()
  // leaves a drive letter for path().
  std::string buffer_;
  bool at_sign_seen_ = false;
  // While set, a colon belongs to an IPv6 address and does not open the port.
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

std::optional<Url> UrlParser::run() {
  // A state that goes back at the end reads the end again in its next state.
  for (pointer_ = 0;; ++pointer_) {
    if (!step(at(pointer_))) {
      return std::nullopt;
    }
    if (pointer_ >= static_cast<std::ptrdiff_t>(size())) {
      break;
    }
  }
  // Moves the result out, so a parser serves one run.
  return std::move(url_);
}

bool UrlParser::step(int c) {
  switch (state_) {
  case State::SchemeStart:
    return scheme_start(c);
  case State::Scheme:
    return scheme(c);
  case State::NoScheme:
    return no_scheme(c);
  case State::SpecialRelativeOrAuthority:
    special_relative_or_authority(c);
    return true;
  case State::PathOrAuthority:
    path_or_authority(c);
    return true;
  case State::Relative:
    return relative(c);
  case State::RelativeSlash:
    relative_slash(c);
    return true;
  case State::SpecialAuthoritySlashes:
    special_authority_slashes(c);
    return true;
  case State::SpecialAuthorityIgnoreSlashes:
    special_authority_ignore_slashes(c);
    return true;
  case State::Authority:
    return authority(c);
  case State::Host:
    return host(c);
  case State::Port:
    return port(c);
  case State::File:
    return file(c);
  case State::FileSlash:
    file_slash(c);
    return true;
  case State::FileHost:
    return file_host(c);
  case State::PathStart:
    path_start(c);
    return true;
  case State::Path:
    return path(c);
  case State::OpaquePath:
    opaque_path(c);
    return true;
  case State::Query:
    query(c);
    return true;
  case State::Fragment:
    fragment(c);
    return true;
  }
  return false;
}

void UrlParser::special_relative_or_authority(int c) {
  if (c == '/' && remaining().starts_with('/')) {
    state_ = State::SpecialAuthorityIgnoreSlashes;
    ++pointer_;
  } else {
    state_ = State::Relative;
    back();
  }
}

void UrlParser::path_or_authority(int c) {
  if (c == '/') {
    state_ = State::Authority;
  } else {
    state_ = State::Path;
    back();
  }
}

void UrlParser::relative_slash(int c) {
  if (special() && (c == '/' || c == '\\')) {
    state_ = State::SpecialAuthorityIgnoreSlashes;
  } else if (c == '/') {
    state_ = State::Authority;
  } else {
    // A single slash keeps the base's host and starts a new path; url_.path is still empty here.
    take_authority_of_base();
    state_ = State::Path;
    back();
  }
}

void UrlParser::special_authority_slashes(int c) {
  state_ = State::SpecialAuthorityIgnoreSlashes;
  if (c == '/' && remaining().starts_with('/')) {
    ++pointer_;
  } else {
    back();
  }
}

void UrlParser::special_authority_ignore_slashes(int c) {
  if (c != '/' && c != '\\') {
    state_ = State::Authority;
    back();
  }
}

void UrlParser::file_slash(int c) {
  if (c == '/' || c == '\\') {
    state_ = State::FileHost;
    return;
  }
  if (base_ != nullptr && base_->scheme == "file") {
    url_.host = base_->host;
    if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
        is_windows_drive_letter(base_->path[0], true)) {
      url_.path.push_back(base_->path[0]);
    }
  }
  state_ = State::Path;
  back();
}

void UrlParser::fragment(int c) {
  if (c != END) {
    // The states that lead here set the fragment to "" first, so there is a string to append to.
    append_encoded(*url_.fragment, static_cast<char>(c), EncodeSet::Fragment);
  }
}

bool UrlParser::scheme_start(int c) {
  if (c != END && is_ascii_alpha(static_cast<char>(c))) {
    buffer_ += orlume::ascii_lower(static_cast<char>(c));
    state_ = State::Scheme;
  } else {
    state_ = State::NoScheme;
    back();
  }
  return true;
}

bool UrlParser::scheme(int c) {
  const auto ch = static_cast<char>(c);
  if (c != END &&
      (is_ascii_alpha(ch) || is_ascii_digit(ch) || ch == '+' || ch == '-' || ch == '.')) {
    buffer_ += orlume::ascii_lower(ch);
    return true;
  }
  if (c != ':') {
    // No scheme after all: start again from the first character.
    buffer_.clear();
    state_ = State::NoScheme;
    // The loop's increment makes this 0. It also holds when the end was reached, as -1 is below
    // size() and the loop goes on.
    pointer_ = -1;
    return true;
  }
  url_.scheme = std::move(buffer_);
  // A moved-from string has no specified content, and later states expect an empty buffer.
  buffer_.clear();
  if (url_.scheme == "file") {
    state_ = State::File;
  } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
    state_ = State::SpecialRelativeOrAuthority;
  } else if (special()) {
    state_ = State::SpecialAuthoritySlashes;
  } else if (remaining().starts_with('/')) {
    state_ = State::PathOrAuthority;
    ++pointer_;
  } else {
    url_.opaque_path = true;
    // An opaque path is a single string in path[0], which opaque_path() appends to without
    // checking.
    url_.path.emplace_back();
    state_ = State::OpaquePath;
  }
  return true;
}

bool UrlParser::no_scheme(int c) {
  // Without a base a relative input is no URL, and a base with an opaque path, such as "mailto:a",
  // can only be given another fragment.
  if (base_ == nullptr || (base_->opaque_path && c != '#')) {
    return false;
  }
  if (base_->opaque_path) {
    url_.scheme = base_->scheme;
    url_.opaque_path = true;
    url_.path = base_->path;
    url_.query = base_->query;
    url_.fragment = "";
    state_ = State::Fragment;
    return true;
  }
  state_ = base_->scheme == "file" ? State::File : State::Relative;
  back();
  return true;
}

bool UrlParser::relative(int c) {
  // Must come before the test below, as special() looks at this scheme.
  url_.scheme = base_->scheme;
  if (c == '/' || (special() && c == '\\')) {
    state_ = State::RelativeSlash;
    return true;
  }
  take_authority_of_base();
  url_.path = base_->path;
  url_.query = base_->query;
  if (!open_query_or_fragment(c) && c != END) {
    url_.query.reset();
    shorten_path(url_);
    state_ = State::Path;
    back();
  }
  return true;
}

bool UrlParser::authority(int c) {
  if (c == '@') {
    if (at_sign_seen_) {
      // An earlier "@" turned out to be part of the credentials. In "a@b@h" the username is "a"
      // first, then "%40b" is added, and "h" is the host.
      buffer_.insert(0, "%40");
    }
    at_sign_seen_ = true;
    for (const char b : buffer_) {
      // Only the first colon separates; the flag stays set over further "@" signs. "u:p:q@h" gives
      // the password "p%3Aq".
      if (b == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      append_encoded(password_token_seen_ ? url_.password : url_.username, b, EncodeSet::Userinfo);
    }
    buffer_.clear();
    return true;
  }
  if (c == END || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    if (at_sign_seen_ && buffer_.empty()) {
      return false;
    }
    // Goes back to just before the first character after the last "@", or after the slashes, for
    // Host to read it again. The count is right because the buffer holds these bytes unencoded.
    pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::Host;
    return true;
  }
  buffer_ += static_cast<char>(c);
  return true;
}

bool UrlParser::host(int c) {
  if (c == ':' && !inside_brackets_) {
    // A port needs a host before it, even where an empty host is allowed otherwise.
    if (buffer_.empty()) {
      return false;
    }
    url_.host = parse_host(buffer_, special());
    buffer_.clear();
    state_ = State::Port;
    return url_.host.has_value();
  }
  if (c == END || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    back();
    if (special() && buffer_.empty()) {
      return false;
    }
    url_.host = parse_host(buffer_, special());
    buffer_.clear();
    state_ = State::PathStart;
    return url_.host.has_value();
  }
  if (c == '[') {
    inside_brackets_ = true;
  } else if (c == ']') {
    inside_brackets_ = false;
  }
  buffer_ += static_cast<char>(c);
  return true;
}

bool UrlParser::port(int c) {
  if (c != END && is_ascii_digit(static_cast<char>(c))) {
    buffer_ += static_cast<char>(c);
    return true;
  }
  if (c != END && c != '/' && c != '?' && c != '#' && !(special() && c == '\\')) {
    return false;
  }
  if (!buffer_.empty()) {
    std::uint32_t number = 0;
    for (const char digit : buffer_) {
      number = number * 10 + static_cast<std::uint32_t>(digit - '0');
      // Checked after each digit, so a long run of digits cannot overflow the number.
      if (number > 65535) {
        return false;
      }
    }
    const auto value = static_cast<std::uint16_t>(number);
    url_.port = default_port(url_.scheme) == value ? std::nullopt : std::optional(value);
    buffer_.clear();
  }
  state_ = State::PathStart;
  back();
  return true;
}

bool UrlParser::file(int c) {
  url_.scheme = "file";
  url_.host = "";
  if (c == '/' || c == '\\') {
    state_ = State::FileSlash;
    return true;
  }
  if (base_ == nullptr || base_->scheme != "file") {
    state_ = State::Path;
    back();
    return true;
  }
  url_.host = base_->host;
  url_.path = base_->path;
  url_.query = base_->query;
  if (!open_query_or_fragment(c) && c != END) {
    url_.query.reset();
    // A drive letter replaces the base's whole path; anything else is resolved against its last
    // segment.
    if (!starts_with_windows_drive_letter(from_pointer())) {
      shorten_path(url_);
    } else {
      url_.path.clear();
    }
    state_ = State::Path;
    back();
  }
  return true;
}

bool UrlParser::file_host(int c) {
  if (c != END && c != '/' && c != '\\' && c != '?' && c != '#') {
    buffer_ += static_cast<char>(c);
    return true;
  }
  back();
  if (is_windows_drive_letter(buffer_)) {
    state_ = State::Path; // the buffer is the path's first segment
    return true;
  }
  if (buffer_.empty()) {
    url_.host = "";
    state_ = State::PathStart;
    return true;
  }
  std::optional<std::string> parsed = parse_host(buffer_, true);
  if (!parsed) {
    return false;
  }
  url_.host = *parsed == "localhost" ? "" : std::move(*parsed);
  buffer_.clear();
  state_ = State::PathStart;
  return true;
}

// "?" opens the query, "#" the fragment; false for any other character.
bool UrlParser::open_query_or_fragment(int c) {
  if (c == '?') {
    // An empty string differs from no query: href() still writes the "?".
    url_.query = "";
    state_ = State::Query;
    return true;
  }
  if (c == '#') {
    url_.fragment = "";
    state_ = State::Fragment;
    return true;
  }
  return false;
}

void UrlParser::take_authority_of_base() {
  url_.username = base_->username;
  url_.password = base_->password;
  url_.host = base_->host;
  url_.port = base_->port;
}

void UrlParser::path_start(int c) {
  if (special()) {
    state_ = State::Path;
    if (c != '/' && c != '\\') {
      back();
    }
  } else if (!open_query_or_fragment(c) && c != END) {
    state_ = State::Path;
    if (c != '/') {
      back();
    }
  }
}

bool UrlParser::path(int c) {
  const bool slash = c == '/' || (special() && c == '\\');
  if (c != END && !slash && c != '?' && c != '#') {
    append_encoded(buffer_, static_cast<char>(c), EncodeSet::Path);
    return true;
  }
  if (is_double_dot(buffer_)) {
    shorten_path(url_);
    // Dots that end the path leave a trailing slash: "/a/b/.." drops "b" and adds an empty
    // segment, giving "/a/". When a slash follows, the next segment takes that place.
    if (!slash) {
      url_.path.emplace_back();
    }
  } else if (is_single_dot(buffer_)) {
    if (!slash) {
      url_.path.emplace_back();
    }
  } else {
    // Only the first segment of a file path can be a drive; storing it as "C:" is what
    // shorten_path() relies on to recognise it.
    if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
      buffer_[1] = ':';
    }
    url_.path.push_back(std::move(buffer_));
  }
  buffer_.clear();
  // A slash or the end changes nothing here: the state stays Path for the next segment, or the
  // loop stops.
  open_query_or_fragment(c);
  return true;
}

void UrlParser::opaque_path(int c) {
  if (open_query_or_fragment(c)) {
    return;
  }
  if (c == ' ') {
    const std::string_view rest = remaining();
    // A plain space is kept except right before "?" or "#", so only the last of several is written
    // as "%20".
    url_.path[0] += rest.starts_with('?') || rest.starts_with('#') ? "%20" : " ";
  } else if (c != END) {
    append_encoded(url_.path[0], static_cast<char>(c), EncodeSet::C0Control);
  }
}

void UrlParser::query(int c) {
  // The raw query is collected and encoded in one go at "#" or the end; the set depends on the
  // scheme, as an apostrophe is encoded only for special ones.
  if (c != END && c != '#') {
    buffer_ += static_cast<char>(c);
    return;
  }
  *url_.query += encoded(buffer_, special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
  buffer_.clear();
  if (c == '#') {
    url_.fragment = "";
    state_ = State::Fragment;
  }
}

} // namespace

std::optional<Url> parse_url(std::string_view input, const Url *base) {
  return UrlParser(input, base).run();
}

bool Url::is_special() const {
  return is_special_scheme(scheme);
}

std::optional<std::uint16_t> Url::port_or_default() const {
  return port ? port : default_port(scheme);
}

bool Url::has_same_origin(const Url &other) const {
  return scheme == other.scheme && host == other.host &&
         port_or_default() == other.port_or_default();
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      // A password without a username still gets its colon, as in ":p@", or it would be read back
      // as a username.
      if (!password.empty()) {
        out += ":" + password;
      }
      out += "@";
    }
    out += *host;
    if (port) {
      out += ":" + std::to_string(*port);
    }
  }
  if (opaque_path) {
    out += path.empty() ? std::string() : path[0];
  } else {
    // Without a host, an empty first segment would put "//" right after the scheme, and parsing
    // would take what follows for an authority.
    if (!host && path.size() > 1 && path[0].empty()) {
      out += "/."; // "web+demo:/.//not-a-host/" stays a path
    }
    for (const std::string &segment : path) {
      out += "/" + segment;
    }
  }
  if (query) {
    out += "?" + *query;
  }
  if (fragment) {
    out += "#" + *fragment;
  }
  return out;
}

} // namespace url
