/*
 * Makes a note's page by setting the post into the "content" place of the page shell. PostValues
 * renders the small texts once, and both ways out share them: PostPage combines them with a
 * borrowed body as pieces, while stream_post_page passes them to a sink and lets a callback supply
 * the body.
 */
#include "template/post.hpp"

#include <optional>
#include <utility>

#include "template/dates.hpp"
#include "template/templates.hpp"

namespace orlume {

std::string tag_chips(const std::vector<std::string> &tags) {
  std::string chips;
  for (const std::string &tag : tags) {
    chips.append(render(Template{Template::Tag{tag}}, {}));
  }
  return chips;
}

namespace {

// The update mention, or nothing without a readable update date: it is left
// out entirely, not shown with an empty time element.
std::string updated_fragment(const Publication &publication, std::string_view site_owner) {
  const std::optional<std::string_view> updated_text =
      publication.metadata.updated ? std::optional<std::string_view>(*publication.metadata.updated)
                                   : std::nullopt;
  // Empty both for a missing date and for an unreadable one, so the single test below covers the
  // two.
  const std::string updated = format_updated(updated_text);
  if (updated.empty()) {
    return {};
  }
  return render(Template{Template::Updated{updated}}, site_owner);
}

} // namespace

PostValues::PostValues(const Publication &publication,
                       const std::vector<Template::TocEntry> &headings, std::string_view site_owner)
    : date(format_date(publication.metadata.date)),
      updated(updated_fragment(publication, site_owner)), tags(tag_chips(publication.tags)),
      title(publication.title()), toc(render(Template{Template::Toc{headings}}, site_owner)),
      page(page_template(site_owner)) {}

// The class declares values_ before text_, so the page string exists when text_ is built from it;
// swapping the two members would break this.
PostPage::PostPage(const Publication &publication, std::string_view body,
                   const std::vector<Template::TocEntry> &headings, std::string_view site_owner)
    : values_(publication, headings, site_owner), text_(values_.page) {
  // As rendering a `Page` of a rendered `Post`, without making either.
  text_.fill("content", post_pieces(values_.with(body)));
}

void stream_post_page(const Publication &publication, const std::function<void(const Take &)> &body,
                      const std::vector<Template::TocEntry> &headings, std::string_view site_owner,
                      const Take &take) {
  // Kept in a local because with() hands out views of these strings, which must last until
  // fill_content returns.
  const PostValues values(publication, headings, site_owner);
  fill_content(values.page, take, [&] { stream_post(values.with({}), body, take); });
}

std::string post_page(const Publication &publication, std::string_view body,
                      const std::vector<Template::TocEntry> &headings,
                      std::string_view site_owner) {
  // The temporary page lives until text() has made its own string, so body is needed only during
  // this call.
  return PostPage(publication, body, headings, site_owner).text();
}

} // namespace orlume
