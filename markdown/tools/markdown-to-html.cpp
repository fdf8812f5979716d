// markdown-to-html [--all] [--events] [FILE]: Markdown from FILE or standard
// input to HTML (or to the event stream) on standard output.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "markdown/html.hpp"
#include "markdown/parser.hpp"

namespace {

constexpr std::string_view USAGE = "Usage: markdown-to-html [--all] [--events] [FILE]\n"
                                   "  --all     every extension (default: plain CommonMark)\n"
                                   "  --events  print the event stream, one event per line\n";

std::string_view kind_name(markdown::TagKind kind) {
  using markdown::TagKind;
  switch (kind) {
  case TagKind::Paragraph:
    return "Paragraph";
  case TagKind::Heading:
    return "Heading";
  case TagKind::BlockQuote:
    return "BlockQuote";
  case TagKind::CodeBlock:
    return "CodeBlock";
  case TagKind::HtmlBlock:
    return "HtmlBlock";
  case TagKind::List:
    return "List";
  case TagKind::Item:
    return "Item";
  case TagKind::FootnoteDefinition:
    return "FootnoteDefinition";
  case TagKind::DefinitionList:
    return "DefinitionList";
  case TagKind::DefinitionListTitle:
    return "DefinitionListTitle";
  case TagKind::DefinitionListDefinition:
    return "DefinitionListDefinition";
  case TagKind::Table:
    return "Table";
  case TagKind::TableHead:
    return "TableHead";
  case TagKind::TableRow:
    return "TableRow";
  case TagKind::TableCell:
    return "TableCell";
  case TagKind::Emphasis:
    return "Emphasis";
  case TagKind::Strong:
    return "Strong";
  case TagKind::Strikethrough:
    return "Strikethrough";
  case TagKind::Superscript:
    return "Superscript";
  case TagKind::Subscript:
    return "Subscript";
  case TagKind::Highlight:
    return "Highlight";
  case TagKind::Link:
    return "Link";
  case TagKind::Image:
    return "Image";
  case TagKind::MetadataBlock:
    return "MetadataBlock";
  }
  return "?";
}

std::string_view link_type_name(markdown::LinkType type) {
  using markdown::LinkType;
  switch (type) {
  case LinkType::Inline:
    return "inline";
  case LinkType::Reference:
    return "reference";
  case LinkType::Collapsed:
    return "collapsed";
  case LinkType::Shortcut:
    return "shortcut";
  case LinkType::Autolink:
    return "autolink";
  case LinkType::Email:
    return "email";
  case LinkType::Wiki:
    return "wiki";
  case LinkType::WikiWithText:
    return "wiki-with-text";
  }
  return "?";
}

// A text as a C-like string literal, so that line feeds and tabs show.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
    case '\n':
      out += "\\n";
      break;
    case '\t':
      out += "\\t";
      break;
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    default:
      out += c;
      break;
    }
  }
  return out + "\"";
}

std::string describe_tag(const markdown::Tag &tag) {
  using markdown::TagKind;
  std::string out(kind_name(tag.kind()));
  switch (tag.kind()) {
  case TagKind::Heading:
    out += " level=" + std::to_string(tag.level());
    if (!tag.id().empty())
      out += " id=" + quoted(tag.id());
    for (const auto cls : tag.classes())
      out += " class=" + quoted(cls);
    for (const auto &attribute : tag.attributes())
      out += " " + std::string(attribute.key) + "=" + quoted(attribute.value);
    break;
  case TagKind::BlockQuote:
    if (tag.alert() != markdown::AlertKind::None) {
      static constexpr std::string_view ALERTS[] = {
          "",     "note",    "tip",      "important", "warning", "caution", "abstract", "info",
          "todo", "success", "question", "failure",   "danger",  "bug",     "example",  "quote"};
      out += " alert=";
      out += ALERTS[static_cast<std::size_t>(tag.alert())];
    }
    if (tag.callout() != markdown::Callout::None) {
      static constexpr std::string_view CALLOUTS[] = {"", "fixed", "open", "folded"};
      out += " callout=";
      out += CALLOUTS[static_cast<std::size_t>(tag.callout())];
      if (!tag.callout_title().empty())
        out += " title=" + quoted(tag.callout_title());
    }
    if (!tag.block_id().empty())
      out += " block-id=" + quoted(tag.block_id());
    break;
  case TagKind::Paragraph:
  case TagKind::Item:
    if (!tag.block_id().empty())
      out += " block-id=" + quoted(tag.block_id());
    break;
  case TagKind::CodeBlock:
    out += tag.code_block() == markdown::CodeBlockKind::Fenced
               ? " fenced info=" + quoted(tag.info())
               : " indented";
    break;
  case TagKind::List:
    if (tag.start())
      out += " start=" + std::to_string(*tag.start());
    break;
  case TagKind::FootnoteDefinition:
    out += " label=" + quoted(tag.label());
    break;
  case TagKind::Table:
    out += " alignments=";
    for (const markdown::Alignment alignment : tag.alignments()) {
      static constexpr std::string_view NAMES[] = {"-", "left", "center", "right"};
      out += NAMES[static_cast<std::size_t>(alignment)];
      out += ',';
    }
    if (out.back() == ',') {
      out.pop_back();
    }
    break;
  case TagKind::Link:
  case TagKind::Image:
    out += " " + std::string(link_type_name(tag.link_type())) +
           " destination=" + quoted(tag.destination());
    if (!tag.title().empty())
      out += " title=" + quoted(tag.title());
    if (!tag.id().empty())
      out += " id=" + quoted(tag.id());
    break;
  case TagKind::MetadataBlock:
    out += tag.metadata() == markdown::MetadataBlockKind::Pluses ? " pluses" : " hyphens";
    break;
  default:
    break;
  }
  return out;
}

std::string describe(const markdown::Event &event) {
  using markdown::EventKind;
  switch (event.kind) {
  case EventKind::Start:
    return "Start " + describe_tag(event.tag);
  case EventKind::End:
    return "End " + describe_tag(event.tag);
  case EventKind::Text:
    return "Text " + quoted(event.text);
  case EventKind::Code:
    return "Code " + quoted(event.text);
  case EventKind::InlineMath:
    return "InlineMath " + quoted(event.text);
  case EventKind::DisplayMath:
    return "DisplayMath " + quoted(event.text);
  case EventKind::Html:
    return "Html " + quoted(event.text);
  case EventKind::InlineHtml:
    return "InlineHtml " + quoted(event.text);
  case EventKind::FootnoteReference:
    return "FootnoteReference " + quoted(event.text);
  case EventKind::SoftBreak:
    return "SoftBreak";
  case EventKind::HardBreak:
    return "HardBreak";
  case EventKind::Rule:
    return "Rule";
  case EventKind::TaskListMarker:
    return event.checked ? "TaskListMarker checked" : "TaskListMarker";
  }
  return "?";
}

// The system's description of an error number.
std::string error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r: returns the description, not always in the buffer.
  return ::strerror_r(error_number, buffer, sizeof buffer);
}

// Reads the rest of `fd` into `out`; 0 or the errno of the failure. A file of
// known size is read straight into a string of that size: growing by
// doubling would hold two copies.
int read_all(int fd, std::size_t size_hint, std::string &out) {
  out.reserve(size_hint);
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
      out.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0) {
      return 0;
    } else if (errno != EINTR) {
      return errno;
    }
  }
}

// The input as `text`, or a message for standard error; `storage` holds what
// was read rather than mapped. A file must be a regular file or a pipe: a
// folder or a device has no end to read up to. Standard input may also be a
// terminal.
std::optional<std::string> read_input(const char *path, std::string &storage,
                                      std::string_view &text) {
  const bool from_stdin = path == nullptr || std::string_view(path) == "-";
  const std::string name = from_stdin ? "standard input" : path;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open(2) is variadic
  const int fd = from_stdin ? STDIN_FILENO : ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return "markdown-to-html: " + name + ": " + error_text(error) + "\n";
  }
  struct stat status {};
  int error = ::fstat(fd, &status) != 0 ? errno : 0;
  if (error == 0 && S_ISDIR(status.st_mode)) {
    error = EISDIR;
  }
  const bool readable = S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode) || from_stdin;
  if (error == 0 && !readable) {
    if (fd != STDIN_FILENO) {
      ::close(fd);
    }
    return "markdown-to-html: " + name + ": not a regular file or a pipe\n";
  }
  if (error == 0 && !from_stdin && S_ISREG(status.st_mode) && status.st_size > 0) {
    // A named file is mapped, its pages all at once: reading it would fault
    // in and fill a copy page by page, a tenth of the whole run. The mapping
    // lasts to the end of the process; a file cut short meanwhile would end
    // it with SIGBUS, which a tool for files at rest accepts. (Standard
    // input may have been read from already, so it is read.)
    const auto size = static_cast<std::size_t>(status.st_size);
    void *const mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped != MAP_FAILED) {
      ::close(fd);
      text = std::string_view(static_cast<const char *>(mapped), size);
      return std::nullopt;
    }
  }
  if (error == 0) {
    const std::size_t size = S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) : 0;
    error = read_all(fd, size, storage);
    text = storage;
  }
  if (fd != STDIN_FILENO) {
    ::close(fd); // read only: nothing to lose
  }
  if (error != 0) {
    return "markdown-to-html: " + name + ": " + error_text(error) + "\n";
  }
  return std::nullopt;
}

// Writes all of `bytes` to `fd`; 0 or the errno of the failure.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  markdown::Options options;
  bool events = false;
  const char *path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--all") {
      options = markdown::Options::all();
    } else if (arg == "--events") {
      events = true;
    } else if (arg == "-h" || arg == "--help") {
      std::cout << USAGE;
      return 0;
    } else if (arg.starts_with("-") && arg != "-") {
      std::cerr << "markdown-to-html: unknown option " << arg << "\n" << USAGE;
      return 2;
    } else if (path == nullptr) {
      path = argv[i];
    } else {
      std::cerr << "markdown-to-html: only one file, please\n" << USAGE;
      return 2;
    }
  }
  std::string storage;
  std::string_view text;
  if (const std::optional<std::string> failure = read_input(path, storage, text)) {
    std::cerr << *failure;
    return 1;
  }

  markdown::Parser parser(text, options);
  std::string out;
  // Written out in pieces, so that memory stays near the size of the input;
  // the first piece that cannot be written ends the conversion.
  constexpr std::size_t FLUSH_SIZE = std::size_t{64} * 1024;
  const auto flush = [&out] {
    const int error = write_all(STDOUT_FILENO, out);
    out.clear();
    if (error != 0) {
      std::cerr << "markdown-to-html: standard output: " << error_text(error) << "\n";
    }
    return error == 0;
  };
  if (events) {
    for (const markdown::Event &event : parser) {
      out += describe(event);
      out += '\n';
      if (out.size() >= FLUSH_SIZE && !flush()) {
        return 1;
      }
    }
  } else {
    markdown::HtmlWriter writer(out);
    while (const markdown::Event *event = parser.next_event()) {
      writer.write(*event, parser);
      if (out.size() >= FLUSH_SIZE && !flush()) {
        return 1;
      }
    }
    writer.flush();
  }
  return flush() ? 0 : 1;
}
