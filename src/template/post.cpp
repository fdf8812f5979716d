#include "template/post.hpp"

#include <optional>

#include "template/dates.hpp"
#include "template/template.hpp"
#include "template/templates.hpp"

namespace orlume {

namespace {

// The update mention, or nothing without a readable update date: it is left
// out entirely, not shown with an empty time element.
std::string updated_fragment(const Publication &publication) {
  const std::optional<std::string_view> updated_text =
      publication.metadata.updated ? std::optional<std::string_view>(*publication.metadata.updated)
                                   : std::nullopt;
  const std::string updated = format_updated(updated_text);
  if (updated.empty()) {
    return {};
  }
  return fill(UPDATED_TEMPLATE, "updated", updated);
}

} // namespace

void post_page(const Publication &publication, const Produce &body,
               const std::vector<TocEntry> &headings, std::string_view site_owner,
               const Take &take) {
  const std::string date = format_date(publication.metadata.date);
  const std::string updated = updated_fragment(publication);
  const std::string tags = tag_chips(publication.tags);
  const std::string title = publication.title();
  const std::string toc = toc_html(headings);
  // The post's keys are filled one after the other, the body first: each fill
  // reads what the one before gives, so a marker in the body or in a value
  // takes the value of a key filled after it.
  StreamedFill toc_fill("toc", toc, take);
  StreamedFill title_fill("title", title, [&](std::string_view text) { toc_fill.take(text); });
  StreamedFill tags_fill("tags", tags, [&](std::string_view text) { title_fill.take(text); });
  StreamedFill updated_fill("updated", updated,
                            [&](std::string_view text) { tags_fill.take(text); });
  StreamedFill date_fill("date", date, [&](std::string_view text) { updated_fill.take(text); });
  const Take post = [&](std::string_view text) { date_fill.take(text); };
  // The post goes into the page's shell, which fills nothing else.
  fill_content(page_template(site_owner), take, [&] {
    fill_content(POST_TEMPLATE, post, [&] { body(post); });
    for (StreamedFill *fill : {&date_fill, &updated_fill, &tags_fill, &title_fill, &toc_fill}) {
      fill->finish();
    }
  });
}

} // namespace orlume
