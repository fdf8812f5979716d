#include "parse/highlight.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/State>
#include <KSyntaxHighlighting/Theme>
#include <utf8proc.h>

#include "parse/grammars.hpp"

namespace orlume {
namespace {

using KSyntaxHighlighting::Theme;

constexpr Colour rgb(std::uint32_t hex) {
  return {static_cast<std::uint8_t>(hex >> 16U), static_cast<std::uint8_t>(hex >> 8U),
          static_cast<std::uint8_t>(hex), 255};
}

// base16-ocean.dark. The library names what a piece is (keyword, string,
// comment...); the theme decides how that looks.
constexpr Colour BACKGROUND = rgb(0x2b303b);

constexpr Style colour(std::uint32_t hex) {
  return {rgb(hex), BACKGROUND, false, false, false};
}

constexpr Style DEFAULT_STYLE = colour(0xc0c5ce);
constexpr Style COMMENT = colour(0x65737e);
constexpr Style KEYWORD = colour(0xb48ead);
constexpr Style VARIABLE = colour(0xbf616a);
constexpr Style FUNCTION = colour(0x8fa1b3);
constexpr Style TYPE = colour(0xebcb8b);
constexpr Style SUPPORT = colour(0x96b5b4);
constexpr Style STRING = colour(0xa3be8c);
constexpr Style CONSTANT = colour(0xd08770);
constexpr Style ILLEGAL = {rgb(0x2b303b), rgb(0xbf616a), false, false, false};
constexpr Style ITALIC_MARKUP = {rgb(0xb48ead), BACKGROUND, false, false, true};
constexpr Style BOLD_MARKUP = {rgb(0xebcb8b), BACKGROUND, true, false, false};

Style theme_style(Theme::TextStyle text_style) {
  switch (text_style) {
  case Theme::Normal:
  case Theme::Operator:
  case Theme::Others:
    return DEFAULT_STYLE;
  case Theme::Keyword:
  case Theme::ControlFlow:
  case Theme::Preprocessor:
  case Theme::Import:
  case Theme::Annotation:
    return KEYWORD;
  case Theme::Function:
  case Theme::Information:
    return FUNCTION;
  case Theme::Variable:
  case Theme::CommentVar:
  case Theme::Alert:
    return VARIABLE;
  case Theme::BuiltIn:
  case Theme::Extension:
  case Theme::SpecialChar:
  case Theme::SpecialString:
    return SUPPORT;
  case Theme::Char:
  case Theme::String:
  case Theme::VerbatimString:
    return STRING;
  case Theme::DataType:
  case Theme::Warning:
    return TYPE;
  case Theme::Attribute:
  case Theme::DecVal:
  case Theme::BaseN:
  case Theme::Float:
  case Theme::Constant:
    return CONSTANT;
  case Theme::Comment:
  case Theme::Documentation:
  case Theme::RegionMarker:
    return COMMENT;
  case Theme::Error:
    return ILLEGAL;
  }
  return DEFAULT_STYLE;
}

Style style_of(const KSyntaxHighlighting::Format &format) {
  // The library's diff grammar files its lines under the string and
  // variable styles; the theme colours deleted, inserted and changed lines.
  const QString name = format.name();
  if (name == QLatin1String("Removed line")) {
    return VARIABLE;
  }
  if (name == QLatin1String("Added line")) {
    return STRING;
  }
  if (name.startsWith(QLatin1String("Changed line"))) {
    return KEYWORD;
  }
  const Theme::TextStyle text_style = format.textStyle();
  // Grammars mark emphasis as plain text in italics or bold: the theme's
  // italic and bold markup. A default theme makes isItalic/isBold report the
  // grammar's own choice.
  if (text_style == Theme::Normal) {
    const Theme no_theme;
    const bool italic = format.hasItalicOverride() && format.isItalic(no_theme);
    const bool bold = format.hasBoldOverride() && format.isBold(no_theme);
    if (bold) {
      Style style = BOLD_MARKUP;
      style.italic = italic;
      return style;
    }
    if (italic) {
      return ITALIC_MARKUP;
    }
  }
  return theme_style(text_style);
}

bool is_white_space(std::string_view text) {
  const auto *bytes = reinterpret_cast<const utf8proc_uint8_t *>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      ++i;
      continue;
    }
    utf8proc_int32_t code_point = 0;
    const utf8proc_ssize_t length =
        utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &code_point);
    if (length < 0) {
      return false;
    }
    const utf8proc_category_t category = utf8proc_category(code_point);
    if (code_point != 0x85 && category != UTF8PROC_CATEGORY_ZS &&
        category != UTF8PROC_CATEGORY_ZL && category != UTF8PROC_CATEGORY_ZP) {
      return false;
    }
    i += static_cast<std::size_t>(length);
  }
  return true;
}

void append_escaped(std::string &out, std::string_view text) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
    case '&':
      entity = "&amp;";
      break;
    case '<':
      entity = "&lt;";
      break;
    case '>':
      entity = "&gt;";
      break;
    case '"':
      entity = "&quot;";
      break;
    case '\'':
      entity = "&#39;";
      break;
    default:
      continue;
    }
    out.append(text.substr(plain, i - plain));
    out.append(entity);
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

void append_hex(std::string &out, std::uint8_t value) {
  constexpr std::string_view DIGITS = "0123456789abcdef";
  out.push_back(DIGITS[value >> 4U]);
  out.push_back(DIGITS[value & 0xfU]);
}

void append_colour(std::string &out, const Colour &colour) {
  out.push_back('#');
  append_hex(out, colour.red);
  append_hex(out, colour.green);
  append_hex(out, colour.blue);
  if (colour.alpha != 255) {
    append_hex(out, colour.alpha);
  }
}

// Collects the pieces of one line as the library reports them, turned from
// UTF-16 offsets into views of the UTF-8 line.
class LineHighlighter final : public KSyntaxHighlighting::AbstractHighlighter {
public:
  // Pieces of `line`, which has no line feed; `utf8_offsets` gives the byte
  // offset of each UTF-16 unit of `utf16`, and one more for the end.
  KSyntaxHighlighting::State highlight(std::string_view line, const std::u16string &utf16,
                                       const std::vector<std::uint32_t> &utf8_offsets,
                                       const KSyntaxHighlighting::State &state) {
    line_ = line;
    offsets_ = &utf8_offsets;
    covered_ = 0;
    empty_style_.reset();
    pieces_.clear();
    KSyntaxHighlighting::State next =
        highlightLine(QStringView(utf16.data(), static_cast<qsizetype>(utf16.size())), state);
    if (covered_ < line_.size()) {
      pieces_.push_back({DEFAULT_STYLE, line_.substr(covered_)});
    }
    if (pieces_.empty()) {
      pieces_.push_back({empty_style_.value_or(DEFAULT_STYLE), line_});
    }
    return next;
  }

  std::vector<StyledPiece> &pieces() { return pieces_; }

protected:
  void applyFormat(int offset, int length, const KSyntaxHighlighting::Format &format) override {
    const std::vector<std::uint32_t> &offsets = *offsets_;
    const auto last = static_cast<int>(offsets.size()) - 1;
    const auto to_byte = [&](int unit) -> std::size_t {
      return offsets[static_cast<std::size_t>(std::clamp(unit, 0, last))];
    };
    const std::size_t begin = std::max(to_byte(offset), covered_);
    const std::size_t end = to_byte(offset + length);
    const Style style = cached_style(format);
    if (end <= begin) {
      empty_style_ = style; // an empty line still shows the style it is in
      return;
    }
    if (begin > covered_) {
      pieces_.push_back({DEFAULT_STYLE, line_.substr(covered_, begin - covered_)});
    }
    pieces_.push_back({style, line_.substr(begin, end - begin)});
    covered_ = end;
  }

private:
  // Formats have small ids unique within the repository; a name comparison
  // per piece would cost more than the highlighting.
  Style cached_style(const KSyntaxHighlighting::Format &format) {
    const std::size_t id = format.id();
    if (id >= styles_.size()) {
      styles_.resize(id + 1);
    }
    if (!styles_[id]) {
      styles_[id] = style_of(format);
    }
    return *styles_[id];
  }

  std::string_view line_;
  const std::vector<std::uint32_t> *offsets_ = nullptr;
  std::size_t covered_ = 0;
  std::optional<Style> empty_style_;
  std::vector<StyledPiece> pieces_;
  std::vector<std::optional<Style>> styles_;
};

// Sets an environment variable for the lifetime of the value, then puts the
// old value back. The build runs on one thread, so the environment is not
// read elsewhere meanwhile.
class ScopedVariable {
public:
  ScopedVariable(const char *name, const char *value) : name_(name) {
    if (const char *old = std::getenv(name)) { // NOLINT(concurrency-mt-unsafe)
      old_ = old;
    }
    (void)::setenv(name, value, 1); // NOLINT(concurrency-mt-unsafe)
  }
  ~ScopedVariable() {
    if (old_) {
      (void)::setenv(name_, old_->c_str(), 1); // NOLINT(concurrency-mt-unsafe)
    } else {
      (void)::unsetenv(name_); // NOLINT(concurrency-mt-unsafe)
    }
  }
  ScopedVariable(const ScopedVariable &) = delete;
  ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
  const char *name_;
  std::optional<std::string> old_;
};

std::unique_ptr<KSyntaxHighlighting::Repository> create_repository() {
  // The repository adds grammar files found in the user's data folders to
  // its built-in ones; pointing them at a path that cannot be a folder keeps
  // the output the same on every machine.
  const ScopedVariable data_home("XDG_DATA_HOME", "/dev/null");
  const ScopedVariable data_dirs("XDG_DATA_DIRS", "/dev/null");
  return std::make_unique<KSyntaxHighlighting::Repository>();
}

} // namespace

void append_line_html(std::string &out, std::span<const StyledPiece> pieces) {
  const Style *previous = nullptr;
  for (const StyledPiece &piece : pieces) {
    if (previous != nullptr &&
        (piece.style == *previous ||
         (piece.style.background == previous->background && is_white_space(piece.text)))) {
      append_escaped(out, piece.text);
      continue;
    }
    if (previous != nullptr) {
      out.append("</span>");
    }
    previous = &piece.style;
    out.append("<span style=\"");
    if (piece.style.underline) {
      out.append("text-decoration:underline;");
    }
    if (piece.style.bold) {
      out.append("font-weight:bold;");
    }
    if (piece.style.italic) {
      out.append("font-style:italic;");
    }
    out.append("color:");
    append_colour(out, piece.style.foreground);
    out.append(";\">");
    append_escaped(out, piece.text);
  }
  if (previous != nullptr) {
    out.append("</span>");
  }
}

struct Highlighter::Impl {
  std::unique_ptr<KSyntaxHighlighting::Repository> repository = create_repository();
  // Looked up on first use, one per grammar of the table.
  std::vector<std::optional<KSyntaxHighlighting::Definition>> definitions =
      std::vector<std::optional<KSyntaxHighlighting::Definition>>(grammars().size());
  LineHighlighter line_highlighter;
  std::u16string utf16;
  std::vector<std::uint32_t> utf8_offsets;

  const KSyntaxHighlighting::Definition &definition(const Grammar &grammar) {
    std::optional<KSyntaxHighlighting::Definition> &slot =
        definitions[static_cast<std::size_t>(&grammar - grammars().data())];
    if (!slot) {
      slot = grammar.definition.empty()
                 ? KSyntaxHighlighting::Definition()
                 : repository->definitionForName(QString::fromUtf8(
                       grammar.definition.data(), static_cast<int>(grammar.definition.size())));
    }
    return *slot;
  }

  // The line as UTF-16, with the byte offset of every unit. A byte that is
  // not part of valid UTF-8 counts as one U+FFFD.
  void to_utf16(std::string_view line) {
    utf16.clear();
    utf8_offsets.clear();
    const auto *bytes = reinterpret_cast<const utf8proc_uint8_t *>(line.data());
    std::size_t i = 0;
    while (i < line.size()) {
      const auto offset = static_cast<std::uint32_t>(i);
      const auto c = static_cast<unsigned char>(line[i]);
      if (c < 0x80) {
        utf16.push_back(c);
        utf8_offsets.push_back(offset);
        ++i;
        continue;
      }
      utf8proc_int32_t code_point = 0;
      utf8proc_ssize_t length =
          utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(line.size() - i), &code_point);
      if (length < 0) {
        code_point = 0xFFFD;
        length = 1;
      }
      if (code_point >= 0x10000) {
        const auto value = static_cast<std::uint32_t>(code_point) - 0x10000U;
        utf16.push_back(static_cast<char16_t>(0xD800U + (value >> 10U)));
        utf16.push_back(static_cast<char16_t>(0xDC00U + (value & 0x3FFU)));
        // Both halves start at the character: no piece splits it.
        utf8_offsets.push_back(offset);
        utf8_offsets.push_back(offset);
      } else {
        utf16.push_back(static_cast<char16_t>(code_point));
        utf8_offsets.push_back(offset);
      }
      i += static_cast<std::size_t>(length);
    }
    utf8_offsets.push_back(static_cast<std::uint32_t>(line.size()));
  }
};

Highlighter::Highlighter() : impl_(std::make_unique<Impl>()) {}

Highlighter::~Highlighter() = default;

bool Highlighter::has_definition(const Grammar &grammar) {
  return impl_->definition(grammar).isValid();
}

void Highlighter::highlight(std::string_view language, std::string_view code, std::string &out) {
  const KSyntaxHighlighting::Definition &definition = impl_->definition(find_grammar(language));
  LineHighlighter &lines = impl_->line_highlighter;
  lines.setDefinition(definition);
  KSyntaxHighlighting::State state; // nothing carries over from another block
  std::size_t start = 0;
  while (start < code.size()) {
    const std::size_t feed = code.find('\n', start);
    const bool has_feed = feed != std::string_view::npos;
    const std::string_view content = code.substr(start, (has_feed ? feed : code.size()) - start);
    std::vector<StyledPiece> &pieces = lines.pieces();
    if (definition.isValid()) {
      impl_->to_utf16(content);
      state = lines.highlight(content, impl_->utf16, impl_->utf8_offsets, state);
    } else {
      pieces.assign(1, StyledPiece{DEFAULT_STYLE, content});
    }
    if (has_feed) {
      // The line feed belongs to the line's last piece.
      StyledPiece &last = pieces.back();
      last.text = std::string_view(last.text.data(), last.text.size() + 1);
    }
    append_line_html(out, pieces);
    start = has_feed ? feed + 1 : code.size();
  }
}

} // namespace orlume
