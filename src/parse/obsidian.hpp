// The Obsidian forms of a note: wiki links between notes and wiki images
// with a width.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/output_folder.hpp"

namespace orlume {

// A text of its own in a note: nothing after it is shown.
inline constexpr std::string_view HIDE_MARKER = "{HIDE}";

// The pages a wiki link may point to: those this build writes, and those
// already in the output folder.
class WikiPages {
public:
  // `written` tells whether this build writes the page of a name ("Mon
  // billet" for "Mon billet.html") into `output`, which must outlive this
  // object.
  using Written = std::function<bool(std::string_view name)>;
  WikiPages(const OutputFolder &output, Written written);

  // Whether "target.html" is written by this build or is a regular file of
  // the output folder. Nothing is opened, so a pipe cannot stop the build;
  // a target that leaves the folder ("../x", "a/b") is no page of the site.
  [[nodiscard]] bool exists(std::string_view target) const;

private:
  const OutputFolder *output_;
  Written written_;
};

// The opening tag of a link to the page of `target`: no leading slash,
// nothing encoded, an empty title.
[[nodiscard]] std::string wiki_link_html(std::string_view target);

// The opening tag of a link to the heading or block `id` of the page of
// `note`, or of this page when `note` is empty; to the page alone when `id`
// is empty. The id is written as the page writes it, but for the quote and
// the ampersand, which would end or change the attribute.
[[nodiscard]] std::string heading_link_html(std::string_view note, std::string_view id);

// A heading of an embedded note, without the id of its own page.
[[nodiscard]] std::string embedded_heading_html(std::string_view tag_name, std::string_view text);

// The image of a wiki embed "![[target|size]]" when the size is a signed
// 32-bit decimal number, written as it stands; otherwise nothing.
[[nodiscard]] std::string sized_embed_html(std::string_view target, std::string_view size);

} // namespace orlume
