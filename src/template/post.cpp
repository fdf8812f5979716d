#include "template/post.hpp"

#include <optional>
#include <utility>

#include "template/dates.hpp"

namespace orlume {

std::string tag_chips(const std::vector<std::string> &tags) {
  std::string chips;
  for (const std::string &tag : tags) {
    chips.append(render(Template{Template::Tag{tag}}, {}));
  }
  return chips;
}

std::string post_page(const Publication &publication, std::string_view body,
                      const std::vector<Template::TocEntry> &headings,
                      std::string_view site_owner) {
  const std::optional<std::string_view> updated_text =
      publication.metadata.updated ? std::optional<std::string_view>(*publication.metadata.updated)
                                   : std::nullopt;
  const std::string updated = format_updated(updated_text);
  // Without a readable update date the mention is left out entirely, not
  // shown with an empty time element.
  std::string updated_fragment;
  if (!updated.empty()) {
    updated_fragment = render(Template{Template::Updated{updated}}, site_owner);
  }
  Template::Post post{
      .content = std::string(body),
      .date = format_date(publication.metadata.date),
      .updated = std::move(updated_fragment),
      .tags = tag_chips(publication.tags),
      .title = publication.title(),
      .toc = render(Template{Template::Toc{headings}}, site_owner),
  };
  return render(Template{Template::Page{render(Template{std::move(post)}, site_owner)}},
                site_owner);
}

} // namespace orlume
