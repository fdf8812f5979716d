// markdown-to-html [--all] [--events] [FILE]: Markdown from FILE or standard
// input to HTML (or to the event stream) on standard output.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>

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
  std::string out(kind_name(tag.kind));
  switch (tag.kind) {
  case TagKind::Heading:
    out += " level=" + std::to_string(tag.level);
    if (!tag.id.empty())
      out += " id=" + quoted(tag.id);
    for (const auto cls : tag.classes)
      out += " class=" + quoted(cls);
    for (const auto &attribute : tag.attributes)
      out += " " + std::string(attribute.key) + "=" + quoted(attribute.value);
    break;
  case TagKind::BlockQuote:
    if (tag.alert != markdown::AlertKind::None) {
      static constexpr std::string_view ALERTS[] = {"",          "note",    "tip",
                                                    "important", "warning", "caution"};
      out += " alert=";
      out += ALERTS[static_cast<std::size_t>(tag.alert)];
    }
    break;
  case TagKind::CodeBlock:
    out += tag.code_block == markdown::CodeBlockKind::Fenced ? " fenced info=" + quoted(tag.info)
                                                             : " indented";
    break;
  case TagKind::List:
    if (tag.start)
      out += " start=" + std::to_string(*tag.start);
    break;
  case TagKind::FootnoteDefinition:
    out += " label=" + quoted(tag.label);
    break;
  case TagKind::Table:
    out += " alignments=";
    for (const markdown::Alignment alignment : tag.alignments) {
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
    out += " " + std::string(link_type_name(tag.link_type)) +
           " destination=" + quoted(tag.destination);
    if (!tag.title.empty())
      out += " title=" + quoted(tag.title);
    if (!tag.id.empty())
      out += " id=" + quoted(tag.id);
    break;
  case TagKind::MetadataBlock:
    out += tag.metadata == markdown::MetadataBlockKind::Pluses ? " pluses" : " hyphens";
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

// A regular file mapped read-only: no copy of the text is made, and no page
// is written before it is read. Empty when the file cannot be mapped (a pipe,
// an empty file), which read_all then reads.
class MappedFile {
public:
  explicit MappedFile(std::FILE *stream) {
    struct stat status {};
    if (fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
      return;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    void *data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(stream), 0);
    if (data != MAP_FAILED) {
      text_ = std::string_view(static_cast<const char *>(data), size);
    }
  }
  ~MappedFile() {
    if (!text_.empty()) {
      munmap(const_cast<char *>(text_.data()),
             text_.size()); // NOLINT(cppcoreguidelines-pro-type-const-cast)
    }
  }
  MappedFile(const MappedFile &) = delete;
  MappedFile &operator=(const MappedFile &) = delete;

  [[nodiscard]] std::string_view text() const { return text_; }

private:
  std::string_view text_;
};

bool read_all(std::FILE *stream, std::string &out) {
  // A file is read straight into a string of its size: growing by doubling
  // would hold two copies.
  if (std::fseek(stream, 0, SEEK_END) == 0) {
    const long size = std::ftell(stream);
    std::rewind(stream);
    if (size > 0) {
      out.resize(static_cast<std::size_t>(size));
      out.resize(std::fread(out.data(), 1, out.size(), stream));
    }
  }
  char buffer[65536];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
    out.append(buffer, count);
  }
  return std::ferror(stream) == 0;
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
  std::string text;
  std::FILE *input =
      (path == nullptr || std::string_view(path) == "-") ? stdin : std::fopen(path, "rb");
  if (input == nullptr) {
    std::perror(path);
    return 1;
  }
  const MappedFile mapped(input);
  const bool read = !mapped.text().empty() || read_all(input, text);
  if (input != stdin) {
    (void)std::fclose(input); // read only: nothing to lose; a mapping outlives it
  }
  if (!read) {
    std::perror(path != nullptr ? path : "standard input");
    return 1;
  }

  markdown::Parser parser(mapped.text().empty() ? std::string_view(text) : mapped.text(), options);
  std::string out;
  // Written out in pieces, so that memory stays near the size of the input.
  constexpr std::size_t FLUSH_SIZE = std::size_t{64} * 1024;
  const auto flush = [&out] {
    (void)std::fwrite(out.data(), 1, out.size(), stdout); // failures show in ferror below
    out.clear();
  };
  if (events) {
    for (const markdown::Event &event : parser) {
      out += describe(event);
      out += '\n';
      if (out.size() >= FLUSH_SIZE) {
        flush();
      }
    }
  } else {
    markdown::HtmlWriter writer(out);
    while (const std::optional<markdown::Event> event = parser.next()) {
      writer.write(*event, parser);
      if (out.size() >= FLUSH_SIZE) {
        flush();
      }
    }
  }
  flush();
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}
