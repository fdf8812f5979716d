/*
 * Maps the language named on a code block to a row of one constant table. find_grammar scans that
 * table from the end, first by extension through lists_extension, then by name, and falls back to
 * the first row. Row order is therefore part of the behaviour: where rows share an extension,
 * moving one can change how a block is coloured. Rows are handed out by reference, and the
 * highlighter uses their position as a cache index.
 */
#include "parse/grammars.hpp"

#include <array>

#include "core/utf8.hpp"

namespace orlume {
namespace {

// Name, extensions, library definition. The extensions are the usual ones
// of each language, and for some the names of files written in it
// ("Makefile", "bashrc"). Where the library has no grammar of its own for a
// language, the definition is that of the language it embeds or resembles,
// or empty.
// clang-format off
constexpr std::array<Grammar, 75> GRAMMARS{{
    {"Plain Text", "txt", ""},
    {"ASP", "asa", "ASP"},
    {"HTML (ASP)", "asp", "ASP"},
    {"ActionScript", "as", "ActionScript 2.0"},
    {"AppleScript", "applescript scpt", ""},
    {"Batch File", "bat cmd", "MS-DOS Batch"},
    {"NAnt Build File", "build", "XML"},
    {"C#", "cs csx", "C#"},
    {"C++", "cpp cc cp cxx c++ C h hh hpp hxx h++ inl ipp", "C++"},
    {"C", "c h", "C"},
    {"CSS", "css css.erb css.liquid", "CSS"},
    {"Clojure", "clj cljc cljs edn", "Clojure"},
    {"D", "d di", "D"},
    {"Diff", "diff patch", "Diff"},
    {"Erlang", "erl hrl Emakefile emakefile escript", "Erlang"},
    {"HTML (Erlang)", "yaws", "HTML"},
    {"Go", "go", "Go"},
    {"Graphviz (DOT)", "dot DOT gv", "dot"},
    {"Groovy", "groovy gvy gradle Jenkinsfile", "Groovy"},
    {"HTML", "html htm shtml xhtml inc tmpl tpl", "HTML"},
    {"Haskell", "hs", "Haskell"},
    {"Literate Haskell", "lhs", "Literate Haskell"},
    {"Java Server Page (JSP)", "jsp", "JSP"},
    {"Java", "java bsh", "Java"},
    {"JavaDoc", "", "Javadoc"},
    {"Java Properties", "properties", "Java Properties"},
    {"JSON",
     "json sublime-settings sublime-menu sublime-keymap sublime-mousemap "
     "sublime-theme sublime-build sublime-project sublime-completions "
     "sublime-commands sublime-macro sublime-color-scheme",
     "JSON"},
    {"JavaScript", "js htc", "JavaScript"},
    {"Regular Expressions (Javascript)", "", ""},
    {"BibTeX", "bib", "BibTeX"},
    {"LaTeX Log", "", ""},
    {"LaTeX", "tex ltx", "LaTeX"},
    {"TeX", "sty cls", "LaTeX"},
    {"Lisp", "lisp cl clisp l mud el scm ss lsp fasl", "Common Lisp"},
    {"Lua", "lua", "Lua"},
    {"Make Output", "", ""},
    {"Makefile",
     "make GNUmakefile makefile Makefile makefile.am Makefile.am makefile.in "
     "Makefile.in OCamlMakefile mak mk",
     "Makefile"},
    {"Markdown", "md mdown markdown markdn", "Markdown"},
    {"MultiMarkdown", "", "Markdown"},
    {"MATLAB", "matlab", "Matlab"},
    {"OCaml", "ml mli", "Objective Caml"},
    {"OCamllex", "mll", "Objective Caml Ocamllex"},
    {"OCamlyacc", "mly", "Objective Caml Ocamlyacc"},
    {"camlp4", "", "Objective Caml"},
    {"Objective-C++", "mm M h", "Objective-C++"},
    {"Objective-C", "m h", "Objective-C"},
    {"PHP Source", "", "PHP/PHP"},
    {"PHP", "php php3 php4 php5 php7 phps phpt phtml", "PHP (HTML)"},
    {"Pascal", "pas p dpr", "Pascal"},
    {"Perl", "pl pc pm pmc pod t", "Perl"},
    {"Python",
     "py py3 pyw pyi pyx pyx.in pxd pxd.in pxi pxi.in rpy cpy SConstruct "
     "Sconstruct sconstruct SConscript gyp gypi Snakefile wscript",
     "Python"},
    {"Regular Expressions (Python)", "", ""},
    {"R Console", "", ""},
    {"R", "R r s S Rprofile", "R Script"},
    {"Rd (R Documentation)", "rd", "R documentation"},
    {"HTML (Rails)", "rails rhtml erb html.erb", "Ruby/Rails/RHTML"},
    {"JavaScript (Rails)", "js.erb", "JavaScript"},
    {"Ruby Haml", "haml sass", "Haml"},
    {"Ruby on Rails", "rxml builder", "Ruby"},
    {"SQL (Rails)", "erbsql sql.erb", "SQL"},
    {"Regular Expression", "re", ""},
    {"reStructuredText", "rst rest", "reStructuredText"},
    {"Ruby",
     "rb Appfile Appraisals Berksfile Brewfile capfile cgi Cheffile "
     "config.ru Deliverfile Fastfile fcgi Gemfile gemspec Guardfile irbrc "
     "jbuilder podspec prawn rabl rake Rakefile Rantfile rbx rjs ruby.rail "
     "Scanfile simplecov Snapfile thor Thorfile Vagrantfile",
     "Ruby"},
    {"Cargo Build Results", "", ""},
    {"Rust", "rs", "Rust"},
    {"SQL", "sql ddl dml", "SQL"},
    {"Scala", "scala sbt", "Scala"},
    {"Bourne Again Shell (bash)",
     "sh bash zsh fish bash_aliases bash_completions bash_functions "
     "bash_login bash_logout bash_profile bash_variables bashrc profile "
     "textmate_init zshrc zprofile",
     "Bash"},
    {"Shell-Unix-Generic", "", "Bash"},
    {"commands-builtin-shell-bash", "", "Bash"},
    {"HTML (Tcl)", "adp", "HTML"},
    {"Tcl", "tcl", "Tcl/Tk"},
    {"Textile", "textile", "Textile"},
    {"XML", "xml xsd xslt tld dtml rss opml svg", "XML"},
    {"YAML", "yaml yml sublime-syntax", "YAML"},
}};
// clang-format on

bool lists_extension(const Grammar &grammar, std::string_view language) {
  // Walks the list one word at a time without copying; an empty list, as for "JavaDoc", never
  // enters the loop and matches nothing.
  std::string_view rest = grammar.extensions;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    // On the last word, space is npos and substr takes all that is left. Whole words are compared,
    // so "html" does not match "html.erb", and a language containing a space can match only by
    // name.
    if (equal_ignoring_ascii_case(rest.substr(0, space), language)) {
      return true;
    }
    // npos must be handled apart: npos + 1 wraps to 0, which would leave rest unchanged and loop
    // forever.
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  }
  return false;
}

} // namespace

// Views the static table itself, not a copy. Highlighter finds its cache slot by subtracting
// data() from a row's address, so both must come from this array.
std::span<const Grammar> grammars() {
  return GRAMMARS;
}

// The reference points into GRAMMARS and stays valid for the whole run. "h" is listed by C++, C,
// Objective-C++ and Objective-C, and the backward scan returns Objective-C, the last of them.
const Grammar &find_grammar(std::string_view language) {
  if (!language.empty()) {
    // The test reads i before lowering it, so the body sees 74 down to 0 and the unsigned index
    // never wraps inside it.
    for (std::size_t i = GRAMMARS.size(); i-- > 0;) {
      if (lists_extension(GRAMMARS[i], language)) {
        return GRAMMARS[i];
      }
    }
    // Reached only when no row lists the word as an extension: "python" is not among Python's
    // extensions and is found here by name.
    for (std::size_t i = GRAMMARS.size(); i-- > 0;) {
      if (equal_ignoring_ascii_case(GRAMMARS[i].name, language)) {
        return GRAMMARS[i];
      }
    }
  }
  // Also the answer for an empty language, so callers always get a row and need no null check.
  return GRAMMARS.front();
}

} // namespace orlume
