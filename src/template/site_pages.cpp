#include "template/site_pages.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "template/dates.hpp"
#include "template/fragments.hpp"
#include "template/template.hpp"
#include "template/templates.hpp"

namespace orlume {
namespace {

// `format` around what `inner` gives, in place of its one "{}".
void around(std::string_view format, const Take &take, const std::function<void()> &inner) {
  const std::size_t at = format.find("{}");
  take(format.substr(0, at));
  inner();
  take(format.substr(at + 2));
}

// The entries of the home page and the items of the feed, one by one.
// Each key is filled in turn: a marker in a title takes the later keys.
void home_items(std::span<const Publication> listed, const Take &take) {
  for (const Publication &publication : listed) {
    std::string item = fill(NOTE_ITEM_TEMPLATE, "title", publication.title());
    item = fill(item, "url", publication.site_link());
    item = fill(item, "date", format_date(publication.metadata.date));
    take(fill(item, "tags", tag_chips(publication.tags)));
  }
}

void feed_items(std::span<const Publication> listed, const Take &take) {
  for (const Publication &publication : listed) {
    std::string item = fill(RSS_ITEM_TEMPLATE, "title", xml_escape(publication.title()));
    item = fill(item, "link", xml_escape(publication.site_link()));
    take(fill(item, "pubdate", feed_date(publication.metadata.date)));
  }
}

} // namespace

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

Outcome write_home_page(std::span<const Publication> listed, const OutputFolder &output,
                        std::string_view site_owner) {
  const std::string shell = page_template(site_owner);
  return output.write(HOME_PAGE_FILE, [&](const Take &take) {
    fill_content(shell, take,
                 [&] { around(HOME_PAGE_FORMAT, take, [&] { home_items(listed, take); }); });
  });
}

Outcome write_tags_page(std::span<const Publication> listed, const OutputFolder &output,
                        std::string_view site_owner) {
  // The index by position in the list: four bytes an entry, where titles and
  // paths would repeat every note once per tag.
  std::map<std::string_view, std::vector<std::uint32_t>> index;
  for (std::size_t at = 0; at < listed.size(); ++at) {
    for (const std::string &tag : listed[at].tags) {
      index[tag].push_back(static_cast<std::uint32_t>(at));
    }
  }
  const std::string shell = page_template(site_owner);
  return output.write(TAGS_PAGE_FILE, [&](const Take &take) {
    fill_content(shell, take, [&] {
      around(TAG_PAGE_FORMAT, take, [&] {
        for (const auto &[tag, entries] : index) {
          take(tag_chip(tag));
          take("<ul>");
          for (const std::uint32_t at : entries) {
            take(tag_page_item(listed[at].path, listed[at].title()));
          }
          take("</ul>");
        }
      });
    });
  });
}

Outcome write_feed(std::span<const Publication> listed, std::string_view site_url,
                   const OutputFolder &output) {
  // The channel's values are filled after the items, so into them too: each
  // item gets them on its own, which gives the same text, since no marker can
  // run from one item into the next.
  const auto channel = [&](std::string text) {
    text = fill(text, "title", BLOG_TITLE);
    text = fill(text, "link", site_url);
    return fill(text, "description", FEED_DESCRIPTION);
  };
  constexpr std::string_view ITEMS = "{{ items }}";
  const std::string_view rss = RSS_TEMPLATE;
  const std::size_t at = rss.find(ITEMS);
  const std::string before = channel(std::string(rss.substr(0, at)));
  const std::string after = channel(std::string(rss.substr(at + ITEMS.size())));
  return output.write(FEED_FILE, [&](const Take &take) {
    take(before);
    feed_items(listed, [&](std::string_view item) { take(channel(std::string(item))); });
    take(after);
  });
}

} // namespace orlume
