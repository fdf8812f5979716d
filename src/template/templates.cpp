/*
 * Gives the embedded template files as text views and makes the page shell from one of them. The
 * views copy nothing: they look straight into the byte arrays built into the program. The shell is
 * a new string, filled first with the blog's name and then with the owner's.
 */
#include "template/templates.hpp"

#include <cstddef>

#include "template/template.hpp"
#include "templates.inc"

namespace orlume {

namespace {

// The size is passed along, so the bytes need no closing zero. The array must outlive the view.
std::string_view text_of(const unsigned char *bytes, std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): bytes seen as text
  return {reinterpret_cast<const char *>(bytes), size};
}

} // namespace

// These views may be set during program start, so the initialiser of a static object in another
// source file must not read them.
const std::string_view PAGE_TEMPLATE = text_of(embedded::PAGE_HTML, embedded::PAGE_HTML_SIZE);
const std::string_view POST_TEMPLATE = text_of(embedded::POST_HTML, embedded::POST_HTML_SIZE);
const std::string_view UPDATED_TEMPLATE =
    text_of(embedded::UPDATED_HTML, embedded::UPDATED_HTML_SIZE);
const std::string_view TAG_TEMPLATE = text_of(embedded::TAG_HTML, embedded::TAG_HTML_SIZE);
const std::string_view FIGURE_TEMPLATE = text_of(embedded::FIGURE_HTML, embedded::FIGURE_HTML_SIZE);
const std::string_view IMAGE_TEMPLATE = text_of(embedded::IMAGE_HTML, embedded::IMAGE_HTML_SIZE);
const std::string_view YOUTUBE_TEMPLATE =
    text_of(embedded::YOUTUBE_HTML, embedded::YOUTUBE_HTML_SIZE);
const std::string_view NOTE_ITEM_TEMPLATE =
    text_of(embedded::NOTE_ITEM_HTML, embedded::NOTE_ITEM_HTML_SIZE);
const std::string_view FOOTNOTE_TEMPLATE =
    text_of(embedded::FOOTNOTE_HTML, embedded::FOOTNOTE_HTML_SIZE);
const std::string_view RSS_TEMPLATE = text_of(embedded::RSS_XML, embedded::RSS_XML_SIZE);
const std::string_view RSS_ITEM_TEMPLATE =
    text_of(embedded::RSS_ITEM_XML, embedded::RSS_ITEM_XML_SIZE);
const std::string_view CODE_TEMPLATE = text_of(embedded::CODE_HTML, embedded::CODE_HTML_SIZE);

// The result depends on `site_owner` alone, so one shell can serve many pages.
std::string page_template(std::string_view site_owner) {
  // The owner's name last: it goes in as it is, a marker in it included.
  return fill(fill(PAGE_TEMPLATE, "blog-title", BLOG_TITLE), "site-owner", site_owner);
}

} // namespace orlume
