// The fixed HTML and XML of the site, compiled in so nothing is read at run time.
#include "template/templates.hpp"

namespace orlume {

namespace {

// The page is split around the footer's owner line, the only part that varies.
constexpr std::string_view PAGE_BEFORE_OWNER =
    "<!DOCTYPE html>\n"
    "<html lang=\"fr\">\n"
    "        <head>\n"
    "                <meta charset=\"UTF-8\">\n"
    "                <!-- <meta name=\"viewport\" content=\"width=device-width, "
    "initial-scale=1.0\"> -->\n"
    "                <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0, "
    "maximum-scale=1.0, user-scalable=no\">\n"
    "                <title>Brisaune</title>\n"
    "\n"
    "                <!-- CSS -->\n"
    "                <link rel=\"stylesheet\" href=\"style.css\">\n"
    "\n"
    "                <!-- Favicon -->\n"
    "                <link rel=\"icon\" type=\"image/png\" sizes=\"16x16\" href=\"favicon.png\">\n"
    "                <link rel=\"feed\" href=\"/rss.xml\" type=\"application/rss+xml\" "
    "title=\"Brisaune\" />\n"
    "        </head>\n"
    "\n"
    "        <body>\n"
    "                <nav class=\"nav\">\n"
    "                        <div class=\"container\">\n"
    "                                <a href=\"/index.html\"><h2 "
    "class=\"nav-title\">Brisaune</h2></a>\n"
    "\n"
    "                                <ul>\n"
    "                                        <li><a href=\"/Top lecture.html\">Lecture</a></li>\n"
    "                                        <li><a href=\"/À propos.html\">À propos</a></li>\n"
    "                                        <li><a href=\"/tags.html\">Tags</a></li>\n"
    "                                        <li><a href=\"/rss.xml\">\n"
    "                                                        <svg "
    "xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" "
    "fill=\"none\" stroke=\"#f28322\" stroke-width=\"3\" stroke-linecap=\"round\" "
    "stroke-linejoin=\"round\" style=\"vertical-align: middle;\">\n"
    "                                                                <path d=\"M4 11a9 9 0 0 1 9 "
    "9\"></path>\n"
    "                                                                <path d=\"M4 4a16 16 0 0 1 16 "
    "16\"></path>\n"
    "                                                                <circle cx=\"5\" cy=\"19\" "
    "r=\"1\" fill=\"#f28322\"></circle>\n"
    "                                                        </svg>\n"
    "                                                </a></li>\n"
    "                                                <li>\n"
    "                                                        <img src=no_ai.jpg />\n"
    "                                                </li>\n"
    "                                </ul>\n"
    "                        </div>\n"
    "                </nav>\n"
    "\n"
    "                <main class=\"content\">\n"
    "                        <div class=\"container\">\n"
    "                                {{ content }}\n"
    "                        </div>\n"
    "                </main>\n"
    "                <footer>\n"
    "                        <span>\n";

// The year is part of the constant; nothing computes it. The closing space separates it from the
// owner's name.
constexpr std::string_view OWNER_LINE_START = "                                © 2026 ";
// The bullet stands between the owner and the link that opens the next part, so the three
// constants make sense only in this order.
constexpr std::string_view OWNER_LINE_END = " •\n";

// Closes the span, footer, body and html elements that the first part leaves open.
constexpr std::string_view PAGE_AFTER_OWNER =
    "                                <a href=\"/Mentions légales.html\">Mentions légales</a> •\n"
    "                        </span>\n"
    "                </footer>\n"
    "\n"
    "        </body>\n"
    "</html>\n";

} // namespace

// Joins the parts into a new string on each call. The "{{ content }}" marker of the first part is
// left in place for `render_page` to fill. The owner's name goes in as it is, so it has to be
// valid HTML text already.
std::string page_template(std::string_view site_owner) {
  std::string text;
  // The sum of the five parts appended below, so the string is allocated once; a part added there
  // belongs in this sum too.
  text.reserve(PAGE_BEFORE_OWNER.size() + OWNER_LINE_START.size() + site_owner.size() +
               OWNER_LINE_END.size() + PAGE_AFTER_OWNER.size());
  text.append(PAGE_BEFORE_OWNER);
  text.append(OWNER_LINE_START);
  text.append(site_owner);
  text.append(OWNER_LINE_END);
  text.append(PAGE_AFTER_OWNER);
  return text;
}

// The header's extern declaration gives these constants external linkage, which a const at
// namespace scope would not have by itself. Here "{{ date }}" stands twice, as the
// machine-readable attribute and as the visible text, so one string has to suit both. "{{ updated
// }}" follows the date with no space between, and an empty value leaves no trace. The content
// marker must stay unique unless the body is meant to be produced twice by `stream_post`.
const std::string_view POST_TEMPLATE = "<div class=\"post\">\n"
                                       "        <h1 class=\"post-title\">{{ title }}</h1>\n"
                                       "        <div class=\"post-line\"></div>\n"
                                       "        <div class=\"post-info\">\n"
                                       "                <div class=\"date\"><time datetime=\"{{ "
                                       "date }}\">{{ date }}</time>{{ updated }}</div>\n"
                                       "                <div class=\"tags\">\n"
                                       "                        {{ tags }}\n"
                                       "                </div>\n"
                                       "                <br />\n"
                                       "        </div>\n"
                                       "        <hr>\n"
                                       "        <article>\n"
                                       "                <aside class=\"post-toc\">\n"
                                       "                        <ul>\n"
                                       "                                {{ toc }}\n"
                                       "                        </ul>\n"
                                       "                </aside>\n"
                                       "                {{ content }}\n"
                                       "        </article>\n"
                                       "</div>\n";

// Its result is meant for the "updated" key of the post template. The space and the parentheses
// are here rather than there, so a post without this text shows no empty brackets after its date.
const std::string_view UPDATED_TEMPLATE =
    " (mise à jour : <time datetime=\"{{ updated }}\">{{ updated }}</time>)\n";

// The tag keeps its "#". For "#voyage" the link is "tags.html##voyage": the first "#" opens the
// fragment, and the second belongs to the id "#voyage" that it points to. The hue is handed over
// as a bare number in a CSS custom property, so the style sheet decides what colour comes of it.
const std::string_view TAG_TEMPLATE =
    "<a href=\"tags.html#{{ tag }}\" id=\"{{ tag }}\" class=\"tag\" style=\"--tag-hue: {{ tag-hue "
    "}}\">{{ tag }}</a>\n";

// The caption is inserted as HTML, which `render_image` makes from the Markdown title. The image
// line is the same as in the template for images without a title, so a new attribute belongs in
// both.
const std::string_view FIGURE_TEMPLATE =
    "<figure>\n"
    "        <img src=\"{{ url }}\" alt=\"{{ alt }}\" width=\"{{ size }}\">\n"
    "        <figcaption>{{ title }}</figcaption>\n"
    "</figure>\n";

// Has no "title" key. The size goes straight into the width attribute, where `render_image` puts
// "100%" when the image gives none.
const std::string_view IMAGE_TEMPLATE =
    "<img src=\"{{ url }}\" alt=\"{{ alt }}\" width=\"{{ size }}\">\n";

// The address goes into the frame unchanged, so it must be that of the embedded player; the
// ordinary watch page refuses to be shown in a frame.
const std::string_view YOUTUBE_TEMPLATE =
    "<iframe \n"
    "    width=\"560\" \n"
    "    height=\"315\" \n"
    "    src=\"{{ url }}\" \n"
    "    title=\"YouTube video player\" \n"
    "    frameborder=\"0\" \n"
    "    allow=\"accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; "
    "picture-in-picture; web-share\" \n"
    "    referrerpolicy=\"strict-origin-when-cross-origin\" \n"
    "    allowfullscreen>\n"
    "</iframe>\n";

// The date is used twice, so what `format_date` gives must be fit both for reading and for the
// datetime attribute.
const std::string_view NOTE_ITEM_TEMPLATE =
    "<li>\n"
    "        <time datetime=\"{{ date }}\" class=\"catalogue-time\">{{ date }}</time>\n"
    "        :\n"
    "        <a href=\"{{ url }}\" class=\"\">{{ title }}</a>\n"
    "        <div class=\"tags\">\n"
    "                {{ tags }}\n"
    "        </div>\n"
    "</li>\n";

// The id ties the parts together: for "3", the reference is "fnref:3" and links to "#sn-3", the id
// of the side note. Two notes with one id on a page would both lead to the first. The definition
// sits inside a span, so it should hold inline HTML only.
const std::string_view FOOTNOTE_TEMPLATE =
    "<sup id=\"fnref:{{ id }}\"><a href=\"#sn-{{ id }}\" class=\"footnote-ref\" "
    "role=\"doc-noteref\">{{ id }}</a></sup>\n"
    "<span class=\"sidenote sidenote-fn\" aria-hidden=\"true\" data-sn=\"{{ id }}\" id=\"sn-{{ id "
    "}}\">{{ definition }}</span>\n";

// The XML declaration must be the very first thing in the feed, with not even a space before it.
// "rss.xml" is joined directly to the link, so the link has to end with a slash. Title and
// description are inserted as they are and must already be valid XML text.
const std::string_view RSS_TEMPLATE =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<rss xmlns:atom=\"http://www.w3.org/2005/Atom\" version=\"2.0\">\n"
    "<channel>\n"
    "<title>{{ title }}</title>\n"
    "<atom:link href=\"{{ link }}rss.xml\" rel=\"self\" type=\"application/rss+xml\"/>\n"
    "<link>{{ link }}</link>\n"
    "<description>{{ description }}</description>\n"
    "{{ items }}\n"
    "</channel>\n"
    "</rss>\n";

// The link is also the item's guid, by which feed readers recognise an entry: a note whose link
// changes appears as new. The date has to arrive in the form that RSS prescribes for pubDate.
const std::string_view RSS_ITEM_TEMPLATE = "<item>\n"
                                           "<guid>{{ link }}</guid>\n"
                                           "<title>{{ title }}</title>\n"
                                           "<link>{{ link }}</link>\n"
                                           "<pubDate>{{ pubdate }}</pubDate>\n"
                                           "</item>\n";

// Inside a pre element white space is shown, so the line feeds around the marker are part of what
// the reader sees. The content must have its "<" and "&" escaped beforehand.
const std::string_view CODE_TEMPLATE = "<pre><code>\n{{ content }}\n</code></pre>\n";

} // namespace orlume
