// The event stream of a Markdown document.
//
// A document is reported as a flat sequence of events, in document order:
// every element is a Start event, its content, then an End event carrying the
// same Tag. Leaf content arrives as Text, Code, Html and the other kinds below.
// Texts are views into the parsed source or into storage owned by the Parser.
// Those of a top-level block's events (a child of the document: a paragraph,
// a whole list, a quote) stay valid until the Parser hands out the first
// event of the next top-level block; a consumer that keeps one longer copies
// it. The storage of one block is then reused for the next, which keeps it in
// the cache.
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
    // Tables: a paragraph line followed by a delimiter row gives a table of
    // as many columns as that row has cells ("| :-- | :-: | --: |": left,
    // centered, right; a delimiter row holds at least one pipe, at most 128
    // cells, and the head line must have as many cells). Rows follow, one per
    // line, until a blank line or the start of another block; cells are split
    // at unescaped pipes (an opening and a closing pipe are optional), hold
    // inlines, and "\|" in them is a pipe, even in code. Short rows get empty
    // cells, cells past the head's count are dropped. Lines of the paragraph
    // above the head stay a paragraph. Events: Table(alignments) > TableHead >
    // TableCell..., then TableRow > TableCell... per row.
    Tables = 1U << 0,
    // Footnotes: "[^label]" anywhere in inline text is a FootnoteReference
    // (label: 1 to 999 characters, no white space, no bracket), whether or not
    // the label is defined; it is never a link's label, so "[a][^1]" is the
    // shortcut link "[a]" (when defined) then the reference, and "![^1]" a
    // "!" then the reference. "[^label]:" opening a line starts a
    // FootnoteDefinition(label) container, reported where it stands: the rest
    // of the line and the lines indented by four columns belong to it, also
    // after blank lines (its body may start after one), and a paragraph in it
    // continues lazily. It may interrupt a paragraph, so that definitions can
    // follow each other line after line; definitions do not nest. "[^]:" and
    // "[^a b]:" have no footnote label: they may be link reference definitions.
    Footnotes = 1U << 1,
    // "~~text~~": Strikethrough. The opening and the closing run are exactly
    // two tildes and follow the flanking rules of "*".
    Strikethrough = 1U << 2,
    // A list item whose first paragraph opens with "[ ]", "[x]" or "[X]"
    // followed by white space or by nothing ("- [ ]" alone is a task with an
    // empty text): a TaskListMarker(checked) right after the Item start in a
    // tight list, right after the first Paragraph start in a loose one; the
    // marker and the white space after it are not text.
    TaskLists = 1U << 3,
    // CommonMark's smart punctuation: straight quotes become curly ones,
    // paired by the flanking rules; one left unpaired keeps the side it stands
    // on: after a word it closes (an apostrophe, as in "l’été"), before one it
    // opens. "--" is an en dash, "---" an em dash; a longer run of hyphens is
    // all em dashes when its length divides by three, else all en dashes when
    // it is even, else em dashes then one or two en dashes. "..." is an
    // ellipsis. Backslash-escaped characters stay as written. Never inside
    // code, math, autolinks, raw HTML, link destinations and titles, nor in
    // image descriptions (alt texts).
    SmartPunctuation = 1U << 4,
    // A heading line (ATX, or the text of a setext heading) ending in
    // "{#id .class key=value}": the block leaves the text and gives the
    // Heading tag its id, classes and attributes. Words are split at any
    // white space (line feeds of a setext heading's text included). Every
    // word in the braces must be one of the three forms (the last "#id"
    // wins), and there must be one at least, else the braces stay text ("\{"
    // never opens the block).
    HeadingAttributes = 1U << 5,
    // A line of exactly "+++" as the very first line, up to the next line of
    // exactly "+++": a MetadataBlock(pluses) holding its lines as one Text.
    // Spaces and tabs may end either fence line (the lines inside keep
    // theirs). Without a closing line there is no metadata block. Nowhere
    // else (a byte order mark before the first line is no part of the text).
    MetadataPlusesBlock = 1U << 6,
    // The same fenced by "---", closed by "---" or "...": MetadataBlock(hyphens).
    MetadataHyphensBlock = 1U << 7,
    // "$inline$": InlineMath, when the opening "$" is not followed by white
    // space and the closing one is not preceded by white space or a backslash
    // nor followed by a digit ("$5 and $6" is text). "$$display$$":
    // DisplayMath, over several lines of a paragraph if need be. Contents are
    // raw, like code; "\$" is a dollar sign outside math.
    Math = 1U << 8,
    // A block quote whose first line is a marker "[!type]" (the type: 1 to
    // 32 ASCII letters, digits, "-" or "_", any case), then optionally "+" or
    // "-", then optionally white space and a title up to the end of the line:
    // BlockQuote(alert). The marker line is not content, so it is no setext
    // heading's text, table head or definition title either.
    //  - "[!NOTE]", "[!TIP]", "[!IMPORTANT]", "[!WARNING]" or "[!CAUTION]"
    //    alone on its line is a GitHub alert of that kind (Callout::None).
    //  - Any other marker is a callout: Callout::Fixed, or Callout::Open
    //    after "+" and Callout::Folded after "-" (one that folds, shown open
    //    or closed at first). Its kind comes from the type and its aliases:
    //    note; abstract, summary, tldr; info; todo; tip, hint; important;
    //    success, check, done; question, help, faq; warning, attention;
    //    caution; failure, fail, missing; danger, error; bug; example;
    //    quote, cite. An unknown type is a note. The title is the rest of
    //    the line, white space trimmed, as written (no inlines, no escapes);
    //    empty when none, and the writer then shows the kind's name.
    // Callouts nest as block quotes do.
    Alerts = 1U << 9,
    // A paragraph line followed by a line opening with ":" and white space
    // (one to three spaces of indent allowed; a blank line may stand between
    // the two): DefinitionList > DefinitionListTitle (that line's inlines) >
    // DefinitionListDefinition (a container, like a list item: its lines are
    // indented to the column after ": ", counted from the marker's column).
    // Further ": " lines add definitions; a new title after a blank line
    // continues the same list. Lines of the paragraph above the title stay a
    // paragraph. Each definition is tight or loose on its own: loose when a
    // blank line stands right before its ": " or between two of its blocks; a
    // blank line between two entries does not count. The paragraphs of a
    // tight definition are not reported, as in tight lists.
    DefinitionLists = 1U << 10,
    // "^text^": Superscript, inside words too ("2^10^"); single carets, no
    // unescaped white space inside, and no flanking rule: the text may start
    // or end with any punctuation ("2^-1^").
    Superscript = 1U << 11,
    // "~text~": Subscript ("H~2~O", "H~(aq)~"); single tildes, the same
    // rules.
    Subscript = 1U << 12,
    // "[[target]]": a Link of type Wiki whose destination is the target as
    // written (no escapes, no entities), then the target as Text. With a
    // vertical bar, "[[target|text]]" is of type WikiWithText and the text
    // after the bar is parsed as inlines (no wiki link inside). A "!" before
    // makes it an Image. The target is one line without brackets and not
    // blank. An empty or blank text after the bar counts as none: the link is
    // of type Wiki and shows its target. Wiki links come before ordinary
    // brackets; no link holds a wiki link, no wiki link text holds a link.
    WikiLinks = 1U << 13,
    // "==text==": Highlight (<mark>). The opening and the closing run are
    // exactly two equals signs and follow the flanking rules of "*"; a
    // longer run is text.
    Highlights = 1U << 14,
    // "%%": a comment, up to the next "%%" or, when there is none, to the
    // end of the document; nothing of it is reported. Inside a paragraph
    // (or a heading, a table cell...) the comment may span its lines and
    // drops out of the text, with the white space before it when it ends
    // the text and after it when it opens the text; not inside code spans,
    // math, autolinks or raw HTML. A line opening with "%%" (up to three
    // spaces of indent) outside a paragraph, with no text after a closing
    // "%%" on it, starts a comment block up to the line holding the next
    // "%%", whose rest is dropped too, as blank lines between are; without
    // one, the rest of the document is the comment. An unclosed "%%" inside
    // a paragraph hides the rest of that paragraph and every block after
    // it; the elements open around it still end.
    Comments = 1U << 15,
    // "^id" ending a paragraph (the id: ASCII letters, digits and "-",
    // after white space, or alone on the paragraph's last line): the id
    // leaves the text and becomes the paragraph's block_id; a paragraph
    // that a tight list item does not report gives it to its item. A
    // paragraph made only of "^id" right after a block quote gives the quote
    // its id and is no paragraph.
    BlockIds = 1U << 16,
  };

  constexpr Options() = default;
  constexpr Options(Flag flag) : bits_(flag) {} // NOLINT(google-explicit-constructor)

  // Every extension.
  static constexpr Options all() { return Options((1U << 17) - 1); }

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
  Paragraph,                // <p>; not reported inside tight list items and definitions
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
  Highlight,                // <mark>
  Link,                     // <a>: link type, destination, title, id
  Image,                    // <img>: same payload; the alt text is the content
  MetadataBlock,            // front matter; its lines are Text events inside
};

// Whether elements of `kind` are inline (spans inside the content of a
// paragraph, heading or cell: Emphasis to Image) rather than blocks.
constexpr bool is_inline(TagKind kind) {
  switch (kind) {
  case TagKind::Emphasis:
  case TagKind::Strong:
  case TagKind::Strikethrough:
  case TagKind::Superscript:
  case TagKind::Subscript:
  case TagKind::Highlight:
  case TagKind::Link:
  case TagKind::Image:
    return true;
  case TagKind::Paragraph:
  case TagKind::Heading:
  case TagKind::BlockQuote:
  case TagKind::CodeBlock:
  case TagKind::HtmlBlock:
  case TagKind::List:
  case TagKind::Item:
  case TagKind::FootnoteDefinition:
  case TagKind::DefinitionList:
  case TagKind::DefinitionListTitle:
  case TagKind::DefinitionListDefinition:
  case TagKind::Table:
  case TagKind::TableHead:
  case TagKind::TableRow:
  case TagKind::TableCell:
  case TagKind::MetadataBlock:
    return false;
  }
  return false;
}

// The GitHub kinds, then those of callouts alone. Important is of the tip
// family, Caution of the warning family.
enum class AlertKind : std::uint8_t {
  None,
  Note,
  Tip,
  Important,
  Warning,
  Caution,
  Abstract,
  Info,
  Todo,
  Success,
  Question,
  Failure,
  Danger,
  Bug,
  Example,
  Quote,
};

// How a block quote with an alert marker shows (see Options::Alerts).
enum class Callout : std::uint8_t {
  None,   // a plain block quote or a GitHub alert
  Fixed,  // a callout, always open
  Open,   // a callout that folds, open at first ("+")
  Folded, // a callout that folds, closed at first ("-")
};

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

// What an element is; a Start and its End carry equal tags. Every event
// carries a tag, so a tag is small: the payloads of the kinds share one place,
// and an accessor gives the empty value on a tag of a kind without it.
class Tag {
public:
  constexpr Tag() = default;
  // An element without payload, or with an empty one.
  constexpr explicit Tag(TagKind kind) : kind_(kind) {
    if (kind == TagKind::Heading) {
      payload_.heading = {};
    } else if (kind == TagKind::CodeBlock || kind == TagKind::FootnoteDefinition) {
      payload_.text = {};
    } else if (kind == TagKind::Table) {
      payload_.alignments = {};
    } else if (kind == TagKind::List) {
      payload_.start = 0;
    }
  }

  static constexpr Tag heading(std::uint8_t level, std::string_view id = {},
                               std::span<const std::string_view> classes = {},
                               std::span<const HeadingAttribute> attributes = {}) {
    Tag tag(TagKind::Heading, level);
    tag.payload_.heading = {id, classes, attributes};
    return tag;
  }
  static constexpr Tag block_quote(AlertKind alert, Callout callout = Callout::None,
                                   std::string_view title = {}, std::string_view block_id = {}) {
    Tag tag(TagKind::BlockQuote, static_cast<std::uint8_t>(alert));
    tag.callout_ = callout;
    tag.payload_.block = {block_id, title};
    tag.special_ = callout != Callout::None || !block_id.empty();
    return tag;
  }
  // A Paragraph or an Item with a block id.
  static constexpr Tag with_block_id(TagKind kind, std::string_view block_id) {
    Tag tag(kind);
    tag.payload_.block.id = block_id;
    tag.special_ = !block_id.empty();
    return tag;
  }
  static constexpr Tag code_block(CodeBlockKind kind, std::string_view info = {}) {
    Tag tag(TagKind::CodeBlock, static_cast<std::uint8_t>(kind));
    tag.payload_.text = info;
    return tag;
  }
  // An ordered list when there is a start number.
  static constexpr Tag list(std::optional<std::uint64_t> start) {
    Tag tag(TagKind::List, start.has_value() ? 1 : 0);
    tag.payload_.start = start.value_or(0);
    return tag;
  }
  static constexpr Tag footnote_definition(std::string_view label) {
    Tag tag(TagKind::FootnoteDefinition, 0);
    tag.payload_.text = label;
    return tag;
  }
  static constexpr Tag table(std::span<const Alignment> alignments) {
    Tag tag(TagKind::Table, 0);
    tag.payload_.alignments = alignments;
    return tag;
  }
  // A Link, or an Image when `image` is set.
  static constexpr Tag link(bool image, LinkType type, std::string_view destination,
                            std::string_view title = {}, std::string_view id = {}) {
    Tag tag(image ? TagKind::Image : TagKind::Link, static_cast<std::uint8_t>(type));
    tag.payload_.link = {destination, title, id};
    return tag;
  }
  static constexpr Tag metadata_block(MetadataBlockKind kind) {
    return {TagKind::MetadataBlock, static_cast<std::uint8_t>(kind)};
  }

  [[nodiscard]] constexpr TagKind kind() const { return kind_; }

  // Heading: 1 to 6.
  [[nodiscard]] constexpr std::uint8_t level() const {
    return kind_ == TagKind::Heading ? detail_ : 0;
  }
  // Heading: "#id"; Link, Image: the reference label.
  [[nodiscard]] constexpr std::string_view id() const {
    return kind_ == TagKind::Heading ? payload_.heading.id : is_link() ? payload_.link.id : "";
  }
  // Heading: ".class" names.
  [[nodiscard]] constexpr std::span<const std::string_view> classes() const {
    return kind_ == TagKind::Heading ? payload_.heading.classes
                                     : std::span<const std::string_view>();
  }
  // Heading: "key=value" pairs.
  [[nodiscard]] constexpr std::span<const HeadingAttribute> attributes() const {
    return kind_ == TagKind::Heading ? payload_.heading.attributes
                                     : std::span<const HeadingAttribute>();
  }
  // BlockQuote.
  [[nodiscard]] constexpr AlertKind alert() const {
    return kind_ == TagKind::BlockQuote ? static_cast<AlertKind>(detail_) : AlertKind::None;
  }
  // Paragraph, Item, BlockQuote: whether it has a block id or is a callout,
  // which the writer writes otherwise than the plain element.
  [[nodiscard]] constexpr bool has_block_extras() const { return special_; }
  // BlockQuote.
  [[nodiscard]] constexpr Callout callout() const {
    return kind_ == TagKind::BlockQuote ? callout_ : Callout::None;
  }
  // BlockQuote: a callout's title, empty when none.
  [[nodiscard]] constexpr std::string_view callout_title() const {
    return kind_ == TagKind::BlockQuote ? payload_.block.title : "";
  }
  // CodeBlock.
  [[nodiscard]] constexpr CodeBlockKind code_block() const {
    return kind_ == TagKind::CodeBlock ? static_cast<CodeBlockKind>(detail_)
                                       : CodeBlockKind::Indented;
  }
  // CodeBlock: the whole info string of a fence.
  [[nodiscard]] constexpr std::string_view info() const {
    return kind_ == TagKind::CodeBlock ? payload_.text : "";
  }
  // List: the first number of an ordered list.
  [[nodiscard]] constexpr std::optional<std::uint64_t> start() const {
    if (kind_ != TagKind::List || detail_ == 0) {
      return std::nullopt;
    }
    return payload_.start;
  }
  // FootnoteDefinition.
  [[nodiscard]] constexpr std::string_view label() const {
    return kind_ == TagKind::FootnoteDefinition ? payload_.text : "";
  }
  // Table: one per column.
  [[nodiscard]] constexpr std::span<const Alignment> alignments() const {
    return kind_ == TagKind::Table ? payload_.alignments : std::span<const Alignment>();
  }
  // Link, Image.
  [[nodiscard]] constexpr LinkType link_type() const {
    return is_link() ? static_cast<LinkType>(detail_) : LinkType::Inline;
  }
  // Link, Image: escapes and entities resolved.
  [[nodiscard]] constexpr std::string_view destination() const {
    return is_link() ? payload_.link.destination : "";
  }
  // Link, Image: empty when none.
  [[nodiscard]] constexpr std::string_view title() const {
    return is_link() ? payload_.link.title : "";
  }
  // Paragraph, Item, BlockQuote: the "^id" that ends it, without the caret;
  // empty when none.
  [[nodiscard]] constexpr std::string_view block_id() const {
    return is_block() ? payload_.block.id : "";
  }
  // MetadataBlock.
  [[nodiscard]] constexpr MetadataBlockKind metadata() const {
    return kind_ == TagKind::MetadataBlock ? static_cast<MetadataBlockKind>(detail_)
                                           : MetadataBlockKind::Pluses;
  }

private:
  constexpr Tag(TagKind kind, std::uint8_t detail) : kind_(kind), detail_(detail) {}

  [[nodiscard]] constexpr bool is_link() const {
    return kind_ == TagKind::Link || kind_ == TagKind::Image;
  }
  [[nodiscard]] constexpr bool is_block() const {
    return kind_ == TagKind::Paragraph || kind_ == TagKind::Item || kind_ == TagKind::BlockQuote;
  }

  struct HeadingPayload {
    std::string_view id;
    std::span<const std::string_view> classes;
    std::span<const HeadingAttribute> attributes;
  };
  struct LinkPayload {
    std::string_view destination;
    std::string_view title;
    std::string_view id;
  };
  struct BlockPayload {
    std::string_view id;
    std::string_view title; // BlockQuote: a callout's title
  };
  // The member in use follows from the kind.
  union Payload {
    constexpr Payload() : link() {}
    LinkPayload link;                      // Link, Image, and the kinds without payload
    BlockPayload block;                    // Paragraph, Item, BlockQuote
    HeadingPayload heading;                // Heading
    std::string_view text;                 // CodeBlock: info; FootnoteDefinition: label
    std::span<const Alignment> alignments; // Table
    std::uint64_t start;                   // List
  };

  TagKind kind_ = TagKind::Paragraph;
  // Heading: level; BlockQuote: alert; CodeBlock: its kind; List: 1 when
  // ordered; Link, Image: link type; MetadataBlock: its kind.
  std::uint8_t detail_ = 0;
  Callout callout_ = Callout::None; // BlockQuote
  bool special_ = false;            // a block id, or a callout
  Payload payload_;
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
  bool checked = false;  // TaskListMarker
  Tag tag;               // Start, End
  std::string_view text; // Text, Code, InlineMath, DisplayMath, Html, InlineHtml, FootnoteReference

  static Event start(const Tag &tag) { return {EventKind::Start, false, tag, {}}; }
  static Event end(const Tag &tag) { return {EventKind::End, false, tag, {}}; }
  static Event of(EventKind kind, std::string_view text = {}) { return {kind, false, {}, text}; }
};

} // namespace markdown
