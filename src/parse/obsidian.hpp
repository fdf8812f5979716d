// The Obsidian forms of a note: wiki links between notes and wiki images
// with a width.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

namespace orlume {

// The pages a wiki link may point to: those this build writes, and those
// already in the output folder.
class WikiPages {
public:
  // `written` holds the file names ("Mon billet.html") of the pages this
  // build writes into `output_dir`.
  WikiPages(std::filesystem::path output_dir, std::unordered_set<std::string> written);

  // Whether "target.html" is written by this build or can be opened in the
  // output folder. A failure to open counts as a missing page.
  [[nodiscard]] bool exists(std::string_view target) const;

private:
  std::filesystem::path output_dir_;
  std::unordered_set<std::string> written_;
};

// The opening tag of a link to the page of `target`: no leading slash,
// nothing encoded, an empty title.
[[nodiscard]] std::string wiki_link_html(std::string_view target);

// The image of a wiki embed "![[target|size]]" when the size is a signed
// 32-bit decimal number, written as it stands; otherwise nothing.
[[nodiscard]] std::string sized_embed_html(std::string_view target, std::string_view size);

} // namespace orlume
