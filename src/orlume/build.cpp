#include "orlume/build.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/output_folder.hpp"
#include "core/utf8.hpp"
#include "obsidian/vault.hpp"
#include "parse/highlight.hpp"
#include "parse/note_library.hpp"
#include "parse/obsidian.hpp"
#include "parse/rewriter.hpp"
#include "template/post.hpp"
#include "template/site_pages.hpp"
#include "types/asset.hpp"
#include "types/note_names.hpp"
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
  const std::string name = page_file_name(publication.path);
  const std::string note_name = wiki_name(publication.path);
  const auto page = [&](const Produce &body, const std::vector<TocEntry> &headings) {
    return output.write(
        name, [&](const Take &take) { post_page(publication, body, headings, site_owner, take); });
  };
  if (publication.content.size() < STREAMED_NOTE_SIZE) {
    const ConvertedNote note =
        convert_note(publication.content, publication.footnotes, context, note_name);
    return page(whole(note.body), note.headings);
  }
  const std::vector<TocEntry> headings = stream_note(
      publication.content, publication.footnotes, context, [](std::string_view) {}, note_name);
  return page(
      [&](const Take &body) {
        (void)stream_note(publication.content, publication.footnotes, context, body, note_name);
      },
      headings);
}

// Whether the page `name` may replace, or be replaced by, another file of the
// build: a page of the same name, an image or built-in file, an index page.
// Only those are recorded, so that a vault of many notes costs no more.
bool may_clash(const std::string &name, const std::unordered_set<std::string> &shared,
               const SiteFiles &files) {
  return shared.contains(name) || files.has(name) || name == HOME_PAGE_FILE ||
         name == TAGS_PAGE_FILE || name == FEED_FILE;
}

// Records the page `name` of the note at `path` once it is there, so that a
// note that fails replaces nothing.
void record_page(const std::string &name, const std::filesystem::path &path,
                 const std::unordered_set<std::string> &shared, SiteFiles &files) {
  if (may_clash(name, shared, files)) {
    files.wrote(name, "the page of " + to_text_lossy(path.native()));
  }
}

// What the index pages need of a listed note: the names, dates and tags
// only. The text goes, so that memory grows with the number of notes, not
// with their size, and of the path only the file name stays.
Publication for_index_pages(Publication publication) {
  std::string().swap(publication.content);
  std::vector<Footnote>().swap(publication.footnotes);
  publication.path = publication.path.filename();
  return publication;
}

// What the index pages keep of a note: nothing of a draft or a page.
std::optional<Publication> index_entry(Publication publication) {
  if (publication.is_draft() || publication.is_page()) {
    return std::nullopt;
  }
  return for_index_pages(std::move(publication));
}

// A hash of the pages a wiki link may lead to (every ".html" this build
// writes or the folder holds): while it stays the same, so do the links.
std::size_t hash_of_link_targets(const NoteLibrary &library, const OutputFolder &output) {
  std::size_t hash = 0;
  const auto add = [&hash](std::string_view name) {
    // Added, so that the order of the listing does not count.
    hash += std::hash<std::string_view>{}(name)*0x9E3779B97F4A7C15U + 1;
  };
  library.for_each_name(add);
  for (const std::string &name : output.file_names(".html")) {
    const std::string_view stem = std::string_view(name).substr(0, name.size() - 5);
    if (!library.has(stem)) {
      add(stem);
    }
  }
  return hash;
}

// The page of the note at `path` when `cache` proves it holds the bytes it
// would get: the note's file and its page are as the last build left them,
// and that was long enough ago for their identities to show a change.
const BuildCache::Note *unchanged(const BuildCache *cache, const std::string &path,
                                  obsidian::NoteReader &reader, const OutputFolder &output) {
  if (cache == nullptr) {
    return nullptr;
  }
  const auto found = cache->notes.find(path);
  if (found == cache->notes.end() || !is_settled(found->second.file, found->second.read_at) ||
      reader.identify(path) != found->second.file ||
      output.identity(page_file_name(path)) != found->second.page) {
    return nullptr;
  }
  for (const auto &[used, identity] : found->second.uses) {
    // A heading it links to or a note it embeds may differ; its identity
    // proves nothing when it changed just before it was read, as above.
    if (!is_settled(identity, found->second.read_at) || reader.identify(used) != identity) {
      return nullptr;
    }
  }
  return &found->second;
}

// The notes are listed before the first is converted, so that a wiki link
// to a note later in the walk finds its page on the first build too. The
// names that several notes give are returned.
tl::expected<std::unordered_set<std::string>, CommandError>
list_notes(const std::filesystem::path &notes_root, NoteLibrary &library) {
  std::unordered_set<std::string> shared;
  obsidian::NoteWalk walk = obsidian::walk_notes(notes_root);
  for (const obsidian::NoteEntry &entry : walk) {
    if (library.add(entry.path.native())) {
      shared.insert(page_file_name(entry.path));
    }
  }
  if (walk.error()) {
    return tl::unexpected(*walk.error());
  }
  return shared;
}

// A new build with the cache: other link targets, and every page may link
// otherwise.
void start_cached_build(BuildCache &cache, std::size_t link_targets) {
  if (link_targets != cache.link_targets) {
    cache.notes.clear();
    cache.link_targets = link_targets;
  }
  ++cache.generation;
}

// One page per note, drafts and pages included; the others are appended to
// `listed`. What only the pages need (the walk's list, the highlighter) is
// gone when this returns, before the index pages are made, but for what
// `cache` keeps for the next build.
Outcome build_pages(const std::filesystem::path &notes_root, const OutputFolder &output,
                    std::string_view site_owner, SiteFiles &files, BuildCache *cache,
                    std::FILE *out, std::vector<Publication> &listed) {
  obsidian::NoteReader reader(notes_root);
  const TagFinder tag_finder;
  NoteLibrary library(tag_finder, read_through(reader));
  const tl::expected<std::unordered_set<std::string>, CommandError> shared =
      list_notes(notes_root, library);
  if (!shared) {
    return tl::unexpected(shared.error());
  }
  if (cache != nullptr) {
    start_cached_build(*cache, hash_of_link_targets(library, output));
  }
  const WikiPages pages(output, [&library](std::string_view name) { return library.has(name); });
  std::optional<Highlighter> own_highlighter;
  Highlighter &highlighter = cache != nullptr ? cache->highlighter : own_highlighter.emplace();
  const ConvertContext context{tag_finder, pages, highlighter, &library};
  // Every note may be listed: the list never grows by copying itself.
  listed.reserve(library.size());
  for (std::size_t at = 0; at < library.size(); ++at) {
    const std::filesystem::path path(library.path(at));
    // Printed before the note is read: when it fails, the last line names it.
    const std::string line = "Building: " + to_text_lossy(path.native()) + "\n";
    (void)std::fputs(line.c_str(), out);
    const std::string name = page_file_name(path);
    if (const BuildCache::Note *kept = unchanged(cache, path.native(), reader, output)) {
      record_page(name, path, *shared, files);
      cache->notes.at(path.native()).generation = cache->generation;
      if (kept->listed) {
        listed.push_back(*kept->listed);
      }
      continue;
    }
    FileIdentity identity;
    const std::int64_t read_at = system_clock_ns();
    tl::expected<std::optional<Publication>, CommandError> read =
        from_note(path, reader, tag_finder, &identity);
    if (!read) {
      if (cache != nullptr) {
        cache->notes.erase(path.native());
      }
      return tl::unexpected(read.error());
    }
    if (!*read) {
      continue; // no longer a note file: passed over, as the walk does
    }
    std::optional<Publication> &publication = *read;
    if (Outcome written = write_page(*publication, output, context, site_owner); !written) {
      return written;
    }
    record_page(name, path, *shared, files);
    std::optional<Publication> indexed = index_entry(std::move(*publication));
    std::vector<std::pair<std::string, FileIdentity>> uses = take_uses(library, reader);
    if (cache != nullptr) {
      cache->notes.insert_or_assign(path.native(),
                                    BuildCache::Note{identity, read_at, indexed,
                                                     output.identity(name).value_or(FileIdentity{}),
                                                     cache->generation, std::move(uses)});
    }
    if (indexed) {
      listed.push_back(std::move(*indexed));
    }
  }
  if (cache != nullptr) {
    std::erase_if(cache->notes, [cache](const auto &note) {
      return note.second.generation != cache->generation;
    });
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
                   std::string_view site_url, std::FILE *out, std::FILE *err, BuildCache *cache) {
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
  if (Outcome built = build_pages(notes_root, *output, site_owner, files, cache, out, listed);
      !built) {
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
