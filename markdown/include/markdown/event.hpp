// The event stream of a Markdown document.
//
// A document is reported as a flat sequence of events, in document order:
// every element is a Start event, its content, then an End event carrying the
// same Tag. Leaf content arrives as Text, Code, Html and the other kinds below.
// Texts are views into the parsed source or into storage owned by the Parser;
// they stay valid as long as the Parser lives.
//
// Example: "# Hi *you*\n" gives
//   Start(Heading level 1)  Text "Hi "  Start(Emphasis)  Text "you"
//   End(Emphasis)  End(Heading level 1)
//
// Text runs: consecutive text between two other events always comes as one
// Text event, whatever escapes or entities it holds: "Voir **ceci** #a\*b"
// gives the runs "Voir ", "ceci" and " #a*b". The content of a code block is
// one Text event (its lines with their line feeds), that of an HTML block one
// Html event.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace markdown {

// The extensions of the parser; plain CommonMark when none is set.
class Options {
public:
  enum Flag : std::uint32_t {
    None = 0,
    // Pipe tables with an alignment row:  | a | b |\n|:--|--:|
    Tables = 1U << 0,
    // Footnote references "[^label]" and definitions "[^label]: text".
    Footnotes = 1U << 1,
    // "~~text~~" -> Strikethrough.
    Strikethrough = 1U << 2,
    // "[ ]", "[x]" or "[X]" at the start of a list item -> TaskListMarker.
    TaskLists = 1U << 3,
    // Curly quotes, "--" en dash, "---" em dash, "..." ellipsis.
    SmartPunctuation = 1U << 4,
    // A trailing "{#id .class key=value}" on a heading line.
    HeadingAttributes = 1U << 5,
    // A "+++" ... "+++" block at the very start of the document.
    MetadataPlusesBlock = 1U << 6,
    // A "---" ... "---" (or "...") block at the very start of the document.
    MetadataHyphensBlock = 1U << 7,
    // "$inline$" and "$$display$$" math.
    Math = 1U << 8,
    // Block quotes opening with "[!NOTE]", "[!TIP]", "[!IMPORTANT]",
    // "[!WARNING]" or "[!CAUTION]".
    Alerts = 1U << 9,
    // A term line followed by lines starting with ": ".
    DefinitionLists = 1U << 10,
    // "^text^" -> Superscript.
    Superscript = 1U << 11,
    // "~text~" -> Subscript.
    Subscript = 1U << 12,
    // "[[target]]", "[[target|text]]" links and "![[target]]" images.
    WikiLinks = 1U << 13,
  };

  constexpr Options() = default;
  constexpr Options(Flag flag) : bits_(flag) {} // NOLINT(google-explicit-constructor)

  // Every extension.
  static constexpr Options all() { return Options((1U << 14) - 1); }

  [[nodiscard]] constexpr bool has(Flag flag) const { return (bits_ & flag) != 0; }
  [[nodiscard]] constexpr std::uint32_t bits() const { return bits_; }

  friend constexpr Options operator|(Options a, Options b) { return Options(a.bits_ | b.bits_); }
  friend constexpr bool operator==(Options, Options) = default;

private:
  constexpr explicit Options(std::uint32_t bits) : bits_(bits) {}
  std::uint32_t bits_ = 0;
};

constexpr Options operator|(Options::Flag a, Options::Flag b) {
  return Options(a) | Options(b);
}

enum class TagKind : std::uint8_t {
  Paragraph,                // <p>; not reported inside the items of a tight list
  Heading,                  // <h1> to <h6>: level, optional id, classes, attributes
  BlockQuote,               // <blockquote>: optional alert kind
  CodeBlock,                // <pre><code>: indented or fenced, info string of a fence
  HtmlBlock,                // raw HTML lines, reported as Html events
  List,                     // <ul>, or <ol> when it has a start number
  Item,                     // <li>
  FootnoteDefinition,       // "[^label]: ..." with its label
  DefinitionList,           // <dl>
  DefinitionListTitle,      // <dt>
  DefinitionListDefinition, // <dd>
  Table,                    // <table>: column alignments
  TableHead,                // the first row
  TableRow,                 // a body row
  TableCell,                // <th> in the head, <td> in the body
  Emphasis,                 // <em>
  Strong,                   // <strong>
  Strikethrough,            // <del>
  Superscript,              // <sup>
  Subscript,                // <sub>
  Link,                     // <a>: link type, destination, title, id
  Image,                    // <img>: same payload; the alt text is the content
  MetadataBlock,            // front matter; its lines are Text events inside
};

enum class AlertKind : std::uint8_t { None, Note, Tip, Important, Warning, Caution };

enum class CodeBlockKind : std::uint8_t { Indented, Fenced };

enum class Alignment : std::uint8_t { None, Left, Center, Right };

enum class LinkType : std::uint8_t {
  Inline,       // [text](destination "title")
  Reference,    // [text][label]
  Collapsed,    // [label][]
  Shortcut,     // [label]
  Autolink,     // <https://example.com>
  Email,        // <someone@example.com>; the destination has no "mailto:"
  Wiki,         // [[target]]
  WikiWithText, // [[target|text]]
};

enum class MetadataBlockKind : std::uint8_t { Pluses, Hyphens };

// A "key=value" of a heading's attribute block.
struct HeadingAttribute {
  std::string_view key;
  std::string_view value;
};

// What an element is; a Start and its End carry equal tags.
struct Tag {
  TagKind kind = TagKind::Paragraph;

  std::uint8_t level = 0;                       // Heading: 1 to 6
  std::string_view id;                          // Heading: "#id"; Link, Image: reference label
  std::span<const std::string_view> classes;    // Heading: ".class" names
  std::span<const HeadingAttribute> attributes; // Heading: "key=value" pairs

  AlertKind alert = AlertKind::None; // BlockQuote

  CodeBlockKind code_block = CodeBlockKind::Indented; // CodeBlock
  std::string_view info;                              // CodeBlock: whole info string of a fence

  std::optional<std::uint64_t> start; // List: first number of an ordered list

  std::string_view label; // FootnoteDefinition

  std::span<const Alignment> alignments; // Table: one per column

  LinkType link_type = LinkType::Inline; // Link, Image
  std::string_view destination;          // Link, Image: escapes and entities resolved
  std::string_view title;                // Link, Image: empty when none

  MetadataBlockKind metadata = MetadataBlockKind::Pluses; // MetadataBlock
};

enum class EventKind : std::uint8_t {
  Start,             // an element begins: tag
  End,               // an element ends: tag
  Text,              // text, escapes and entities resolved: see "Text runs" above
  Code,              // a code span: text
  InlineMath,        // "$...$": text
  DisplayMath,       // "$$...$$": text
  Html,              // the lines of an HTML block, line feeds included: text
  InlineHtml,        // raw HTML inside a paragraph: text
  FootnoteReference, // "[^label]": text is the label
  SoftBreak,         // a line ending inside a paragraph
  HardBreak,         // two spaces or a backslash before a line ending
  Rule,              // a thematic break, <hr />
  TaskListMarker,    // "[ ]" or "[x]": checked
};

struct Event {
  EventKind kind = EventKind::Text;
  Tag tag;               // Start, End
  std::string_view text; // Text, Code, InlineMath, DisplayMath, Html, InlineHtml, FootnoteReference
  bool checked = false;  // TaskListMarker

  static Event start(const Tag &tag) { return {EventKind::Start, tag, {}, false}; }
  static Event end(const Tag &tag) { return {EventKind::End, tag, {}, false}; }
  static Event of(EventKind kind, std::string_view text = {}) { return {kind, {}, text, false}; }
};

} // namespace markdown
