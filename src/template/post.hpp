// The page of one note, and the tag chips that the index pages share.
#pragma once

#include <functional>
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

// The texts of a note's page besides its body.
struct PostValues {
  PostValues(const Publication &publication, const std::vector<Template::TocEntry> &headings,
             std::string_view site_owner);

  std::string date;
  std::string updated;
  std::string tags;
  std::string title;
  std::string toc;
  std::string page; // the page around the post

  // The post's texts, with `content` as its body.
  [[nodiscard]] PostTexts with(std::string_view content) const {
    return {content, date, updated, tags, title, toc};
  }
};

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
  PostValues values_;
  PieceText text_;
};

// The same page again, for a body too large to hold at all: `body` hands it
// piece by piece to the function it is given, the same pieces each time it
// runs (once per "{{ content }}" of the templates). `take` gets the bytes of
// `post_page`, in order.
void stream_post_page(const Publication &publication, const std::function<void(const Take &)> &body,
                      const std::vector<Template::TocEntry> &headings, std::string_view site_owner,
                      const Take &take);

} // namespace orlume
