#include "orlume/build.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/output_folder.hpp"
#include "core/utf8.hpp"
#include "obsidian/vault.hpp"
#include "parse/highlight.hpp"
#include "parse/obsidian.hpp"
#include "parse/rewriter.hpp"
#include "template/post.hpp"
#include "template/site_pages.hpp"
#include "types/asset.hpp"
#include "types/publication.hpp"
#include "types/site_files.hpp"
#include "types/tags.hpp"

namespace orlume {
namespace {

// From this size on, a note's page is written as its body is made, never
// held: a body is about twice the note, which would come on top of the
// note and the parser. The table of contents comes before the body, so the
// note is converted once more beforehand for its headings.
constexpr std::size_t STREAMED_NOTE_SIZE = std::size_t{8} << 20;

Outcome write_page(const Publication &publication, const OutputFolder &output,
                   const ConvertContext &context, std::string_view site_owner) {
  const std::string name = Publication::page_file_name(publication.path);
  if (publication.content.size() < STREAMED_NOTE_SIZE) {
    const ConvertedNote note = convert_note(publication.content, publication.footnotes, context);
    const PostPage page(publication, note.body, note.headings, site_owner);
    return output.write(name, page.pieces());
  }
  const std::vector<Template::TocEntry> headings =
      stream_note(publication.content, publication.footnotes, context, [](std::string_view) {});
  return output.write_produced(name, [&](const Take &take) {
    stream_post_page(
        publication,
        [&](const Take &body) {
          (void)stream_note(publication.content, publication.footnotes, context, body);
        },
        headings, site_owner, take);
  });
}

// One page per note, drafts and pages included; the others are appended to
// `listed`. What only the pages need (the walk's list, the highlighter) is
// gone when this returns, before the index pages are made.
// Whether the page `name` may replace, or be replaced by, another file of the
// build: a page of the same name, an image or built-in file, an index page.
// Only those are recorded, so that a vault of many notes costs no more.
bool may_clash(const std::string &name, const std::unordered_set<std::string> &shared,
               const SiteFiles &files) {
  return shared.contains(name) || files.has(name) || name == HOME_PAGE_FILE ||
         name == TAGS_PAGE_FILE || name == FEED_FILE;
}

Outcome build_pages(const std::filesystem::path &notes_root, const OutputFolder &output,
                    std::string_view site_owner, SiteFiles &files, std::FILE *out,
                    std::vector<Publication> &listed) {
  // The notes are listed before the first is converted, so that a wiki link
  // to a note later in the walk finds its page on the first build too.
  // Kept as plain texts: a path object keeps each of its components apart,
  // several times the memory of the text over a whole vault.
  std::vector<std::string> entries;
  std::unordered_set<std::string> written;
  std::unordered_set<std::string> shared; // page names that several notes give
  obsidian::NoteWalk walk = obsidian::walk_notes(notes_root);
  for (const obsidian::NoteEntry &entry : walk) {
    std::string name = Publication::page_file_name(entry.path);
    if (written.contains(name)) {
      shared.insert(std::move(name));
    } else {
      written.insert(std::move(name));
    }
    entries.push_back(entry.path.native());
  }
  if (walk.error()) {
    return tl::unexpected(*walk.error());
  }
  obsidian::NoteReader reader(notes_root);
  const TagFinder tag_finder;
  const WikiPages pages(output, std::move(written));
  Highlighter highlighter;
  const ConvertContext context{tag_finder, pages, highlighter};
  // Every note may be listed: the list never grows by copying itself.
  listed.reserve(entries.size());
  for (std::string &entry : entries) {
    const std::filesystem::path path(std::exchange(entry, std::string()));
    // Printed before the note is read: when it fails, the last line names it.
    const std::string line = "Building: " + to_text_lossy(path.native()) + "\n";
    (void)std::fputs(line.c_str(), out);
    tl::expected<std::optional<Publication>, CommandError> read =
        from_note(path, reader, tag_finder);
    if (!read) {
      return tl::unexpected(read.error());
    }
    if (!*read) {
      continue; // no longer a note file: passed over, as the walk does
    }
    std::optional<Publication> &publication = *read;
    if (Outcome written = write_page(*publication, output, context, site_owner); !written) {
      return written;
    }
    if (std::string name = Publication::page_file_name(path); may_clash(name, shared, files)) {
      files.wrote(name, "the page of " + to_text_lossy(path.native()));
    }
    if (!publication->is_draft() && !publication->is_page()) {
      // The index pages need the names, dates and tags only: the text goes,
      // so that memory grows with the number of notes, not with their size,
      // and of the path only the file name stays.
      std::string().swap(publication->content);
      std::vector<Footnote>().swap(publication->footnotes);
      publication->path = publication->path.filename();
      listed.push_back(std::move(*publication));
    }
  }
  return {};
}

// The folder above the blog folder, where an author keeps what the notes
// show: a link among the images may lead there.
std::filesystem::path vault_of(const std::filesystem::path &notes_root) {
  std::string root = notes_root.native();
  while (root.size() > 1 && root.back() == '/') {
    root.pop_back();
  }
  return std::filesystem::path(root).parent_path();
}

} // namespace

void order_listed(std::vector<Publication> &listed) {
  std::stable_sort(listed.begin(), listed.end(), [](const Publication &a, const Publication &b) {
    return a.metadata.date < b.metadata.date;
  });
  std::reverse(listed.begin(), listed.end());
}

Outcome build_site(const std::filesystem::path &notes_root, const std::filesystem::path &output_dir,
                   const std::filesystem::path &images_dir, std::string_view site_owner,
                   std::string_view site_url, std::FILE *out, std::FILE *err) {
  // Nothing is written into a folder that someone else could have planted,
  // and every file goes into the very folder that was checked.
  tl::expected<OutputFolder, CommandError> output =
      OutputFolder::open(output_dir, OutputFolder::Missing::Create, err);
  if (!output) {
    return tl::unexpected(output.error());
  }
  SiteFiles files(output_dir, err);
  // Before any page, so that what the pages link to is there when they are.
  if (Outcome written = write_assets(*output, files); !written) {
    return written;
  }
  if (Outcome copied = copy_images(images_dir, vault_of(notes_root), *output, files, out, err);
      !copied) {
    return copied;
  }

  std::vector<Publication> listed;
  if (Outcome built = build_pages(notes_root, *output, site_owner, files, out, listed); !built) {
    return built;
  }
  order_listed(listed);
  if (Outcome written = write_home_page(listed, *output, site_owner); !written) {
    return written;
  }
  files.wrote(HOME_PAGE_FILE, "the home page");
  if (Outcome written = write_tags_page(listed, *output, site_owner); !written) {
    return written;
  }
  files.wrote(TAGS_PAGE_FILE, "the tags page");
  if (Outcome written = write_feed(listed, site_url, *output); !written) {
    return written;
  }
  files.wrote(FEED_FILE, "the feed");
  return {};
}

} // namespace orlume
