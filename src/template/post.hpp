// The page of one note, and the tag chips that the index pages share.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "template/template.hpp"
#include "types/publication.hpp"

namespace orlume {

// One chip per tag, in order, duplicates kept and "#Page" left out; each
// chip ends with its own line feed.
[[nodiscard]] std::string tag_chips(const std::vector<std::string> &tags);

// The whole page of a note: `body` is its converted HTML and `headings` its
// headings in document order, which make the table of contents. Unreadable
// dates show as empty texts; the page is written all the same.
[[nodiscard]] std::string post_page(const Publication &publication, std::string_view body,
                                    const std::vector<Template::TocEntry> &headings,
                                    std::string_view site_owner);

// The same page as `post_page`, kept as pieces: its small texts are its own,
// `body` is borrowed and must outlive it. Written piece by piece, the page of
// a huge note costs no copy of its body.
class PostPage {
public:
  PostPage(const Publication &publication, std::string_view body,
           const std::vector<Template::TocEntry> &headings, std::string_view site_owner);
  // The pieces point into the object's own texts: it stays where it is made.
  PostPage(const PostPage &) = delete;
  PostPage &operator=(const PostPage &) = delete;
  PostPage(PostPage &&) = delete;
  PostPage &operator=(PostPage &&) = delete;
  ~PostPage() = default;

  [[nodiscard]] std::span<const std::string_view> pieces() const { return text_.pieces(); }
  [[nodiscard]] std::string text() const { return text_.text(); }

private:
  std::string date_;
  std::string updated_;
  std::string tags_;
  std::string title_;
  std::string toc_;
  std::string page_;
  PieceText text_;
};

} // namespace orlume
