#include "template/site_pages.hpp"

#include <string>

#include "template/dates.hpp"

namespace orlume {

Template home_page(std::span<const Publication> listed) {
  std::string items;
  for (const Publication &publication : listed) {
    items.append(render(Template{Template::NoteItem{publication}}, ""));
  }
  return Template{Template::HomePage{std::move(items)}};
}

TagIndex tag_index(std::span<const Publication> listed) {
  TagIndex index;
  for (const Publication &publication : listed) {
    for (const std::string &tag : publication.tags) {
      index[tag].push_back(TagIndexEntry{publication.title(), publication.path});
    }
  }
  return index;
}

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
    case '&':
      out.append("&amp;");
      break;
    case '<':
      out.append("&lt;");
      break;
    case '>':
      out.append("&gt;");
      break;
    case '"':
      out.append("&quot;");
      break;
    case '\'':
      out.append("&apos;");
      break;
    default:
      out.push_back(c);
    }
  }
  return out;
}

Template feed(std::span<const Publication> listed, std::string_view site_url) {
  std::string items;
  for (const Publication &publication : listed) {
    const Template item{Template::RssItem{xml_escape(publication.title()),
                                          xml_escape(publication.site_link()),
                                          feed_date(publication.metadata.date)}};
    items.append(render(item, ""));
  }
  return Template{Template::Rss{std::move(items), std::string(BLOG_TITLE), std::string(site_url),
                                std::string(FEED_DESCRIPTION)}};
}

} // namespace orlume
