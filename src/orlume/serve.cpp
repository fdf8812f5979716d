#include "orlume/serve.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/file_identity.hpp"
#include "core/output_folder.hpp"
#include "core/utf8.hpp"
#include "obsidian/vault.hpp"
#include "orlume/build.hpp"
#include "orlume/preview_server.hpp"
#include "orlume/watch.hpp"
#include "parse/missing_links.hpp"
#include "types/note_names.hpp"
#include "types/tags.hpp"

namespace orlume {
namespace {

// The events of one save come within a few milliseconds of each other; a
// build starts once none has come for this long, or after the longest wait.
constexpr int QUIET_MS = 10;
constexpr std::chrono::milliseconds LONGEST_WAIT{200};

// The file descriptor of `path`'s folder, no link followed: what the server
// reads, the folder the build checked.
int open_folder(const std::filesystem::path &path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') {
    text.pop_back();
  }
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open(2) is variadic
  return ::open(text.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Added to a hash of names, so that their order does not count.
void add_name(std::size_t &hash, std::string_view name) {
  hash += std::hash<std::string_view>{}(name)*0x9E3779B97F4A7C15U + 1;
}

std::size_t hash_of(const std::unordered_set<std::string> &names) {
  std::size_t hash = 0;
  for (const std::string &name : names) {
    add_name(hash, name);
  }
  return hash;
}

std::size_t hash_of(const NoteLibrary &library) {
  std::size_t hash = 0;
  library.for_each_name([&hash](std::string_view name) { add_name(hash, name); });
  return hash;
}

// What the last search found, note by note: a note whose file has not
// changed since is not read again while the names of the pages and files
// it may lead to stay the same.
struct MissingLinksCache {
  struct Note {
    FileIdentity file;
    std::int64_t read_at = 0;
    std::vector<MissingLink> missing;
    // The notes whose headings and blocks it names, with their identities.
    std::vector<std::pair<std::string, FileIdentity>> uses;
  };
  std::unordered_map<std::string, Note> notes;
  std::size_t names = 0;
};

// Every link of the notes that leads nowhere, "NOTE:LINE LINK" each: a wiki
// link to no page the site has, an image or embed of no file it has, a link
// or embed to a heading or block that its note lacks.
std::vector<std::string> missing_links(const Settings &settings, int site,
                                       MissingLinksCache &cache) {
  obsidian::NoteReader reader(settings.blog_dir);
  const TagFinder tag_finder;
  NoteLibrary library(tag_finder, read_through(reader));
  for (const obsidian::NoteEntry &entry : obsidian::walk_notes(settings.blog_dir)) {
    library.add(entry.path.native());
  }
  std::unordered_set<std::string> files;
  for (const obsidian::NoteEntry &entry :
       obsidian::NoteWalk(settings.images_dir, obsidian::WalkOf::Files)) {
    files.insert(entry.file_name);
  }
  int unlisted = 0; // a folder that cannot be listed lists nothing
  for (std::string &name : regular_files_of(
           site, [](std::string_view) { return true; }, unlisted)) {
    files.insert(std::move(name));
  }
  const auto has_page = [&](std::string_view target) {
    return library.has(target) || has_regular_file(site, wiki_page_file(target));
  };
  const auto has_file = [&](std::string_view name) {
    return files.contains(std::string(name)) || has_regular_file(site, name);
  };
  if (const std::size_t names = hash_of(library) + hash_of(files) * 3; names != cache.names) {
    cache.notes.clear();
    cache.names = names;
  }
  std::unordered_map<std::string, MissingLinksCache::Note> seen;
  std::vector<std::string> missing;
  const auto unchanged = [&reader](const MissingLinksCache::Note &note) {
    return std::all_of(note.uses.begin(), note.uses.end(), [&reader](const auto &use) {
      return reader.identify(use.first) == use.second;
    });
  };
  for (std::size_t at = 0; at < library.size(); ++at) {
    const std::string path(library.path(at));
    auto kept = cache.notes.find(path);
    if (kept == cache.notes.end() || !is_settled(kept->second.file, kept->second.read_at) ||
        reader.identify(path) != kept->second.file || !unchanged(kept->second)) {
      MissingLinksCache::Note note;
      note.read_at = system_clock_ns();
      const auto content = reader.read_note(path, &note.file);
      if (!content || !*content) {
        continue; // the build says what is wrong with it
      }
      const std::string self = wiki_name(path);
      const auto part_there = [&](const WikiTarget &target) {
        const LibraryNote *named = library.find(target.note_or(self));
        return named == nullptr || has_part(*named, target);
      };
      note.missing = find_missing_links(**content, has_page, has_file, part_there);
      note.uses = take_uses(library, reader);
      kept = cache.notes.insert_or_assign(path, std::move(note)).first;
    }
    for (const MissingLink &link : kept->second.missing) {
      missing.push_back(to_text_lossy(path) + ":" + std::to_string(link.line) + " " + link.text);
    }
    seen.insert(cache.notes.extract(kept));
  }
  cache.notes = std::move(seen); // notes gone since are forgotten
  return missing;
}

class Preview {
public:
  Preview(const Settings &settings, std::FILE *out, std::FILE *err)
      : settings_(settings), out_(out), err_(err) {}

  // Builds as blog does, printing what blog prints; the result for the pages.
  // Nothing is printed of a refused output folder on the first build: serve
  // ends there, with that report.
  tl::expected<PreviewState, CommandError> build() {
    const Outcome built = build_site(settings_.blog_dir, settings_.output_dir, settings_.images_dir,
                                     settings_.site_owner, settings_.site_url, out_, err_, &cache_);
    (void)std::fflush(out_);
    PreviewState state;
    state.build = ++builds_;
    state.ok = built.has_value();
    if (!built) {
      if (state.build == 1 && built.error().source_if<UnsafeOutputDir>() != nullptr) {
        return tl::unexpected(built.error());
      }
      state.report = format_report(built.error());
      (void)std::fputs(state.report.c_str(), err_);
      (void)std::fflush(err_);
    }
    return state;
  }

  // Adds the links that lead nowhere to `state`, and prints them.
  void add_missing_links(PreviewState &state, int site) {
    state.missing = missing_links(settings_, site, missing_cache_);
    if (state.missing.empty()) {
      return;
    }
    std::string text = "Liens qui ne mènent nulle part :\n";
    for (const std::string &line : state.missing) {
      text += "  " + line + "\n";
    }
    (void)std::fputs(text.c_str(), out_);
    (void)std::fflush(out_);
  }

private:
  const Settings &settings_;
  std::FILE *out_;
  std::FILE *err_;
  BuildCache cache_;
  MissingLinksCache missing_cache_;
  std::uint64_t builds_ = 0;
};

// Waits for the events of one save to end, taking them as they come.
void wait_for_quiet(FolderWatch &watch) {
  const auto until = std::chrono::steady_clock::now() + LONGEST_WAIT;
  pollfd ready{watch.handle(), POLLIN, 0};
  while (std::chrono::steady_clock::now() < until && ::poll(&ready, 1, QUIET_MS) > 0) {
    (void)watch.take_events();
  }
}

// SIGINT and SIGTERM as a descriptor to wait on: taken while nothing else
// runs, so a build under way always finishes first.
tl::expected<int, CommandError> stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Blocked in every thread started from here on: the server's too.
  if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) {
    return tl::unexpected(CommandError(IoError::from_errno(errno)));
  }
  const int fd = ::signalfd(-1, &signals, SFD_CLOEXEC);
  if (fd < 0) {
    return tl::unexpected(CommandError(IoError::from_errno(errno)));
  }
  return fd;
}

Outcome serve_until_stopped(Preview &preview, PreviewServer &server, FolderWatch &watch, int site,
                            int stop) {
  std::array<pollfd, 2> ready{pollfd{stop, POLLIN, 0}, pollfd{watch.handle(), POLLIN, 0}};
  for (;;) {
    if (::poll(ready.data(), ready.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return tl::unexpected(CommandError(IoError::from_errno(errno)));
    }
    if ((ready[0].revents & POLLIN) != 0) {
      return {};
    }
    if (!watch.take_events()) {
      continue;
    }
    wait_for_quiet(watch);
    PreviewState state = preview.build().value(); // only the first build ends serve
    server.publish(state);                        // the pages reload at once; the list follows
    preview.add_missing_links(state, site);
    server.publish(state);
  }
}

} // namespace

Outcome serve_site(const Settings &settings, std::FILE *out, std::FILE *err) {
  const tl::expected<int, CommandError> stop = stop_signals();
  if (!stop) {
    return tl::unexpected(stop.error());
  }
  Preview preview(settings, out, err);
  tl::expected<PreviewState, CommandError> first = preview.build();
  if (!first) {
    ::close(*stop);
    return tl::unexpected(first.error()); // nothing of a folder not ours is served
  }
  PreviewState &state = *first;
  const int site = open_folder(settings.output_dir);
  if (site < 0) {
    const int error = errno;
    ::close(*stop);
    return tl::unexpected(CommandError(IoError::from_errno(error)));
  }
  tl::expected<FolderWatch, CommandError> watch = FolderWatch::start(settings.blog_dir);
  tl::expected<std::unique_ptr<PreviewServer>, CommandError> server =
      watch ? PreviewServer::start(site, settings.serve_port, err) : tl::unexpected(watch.error());
  Outcome served;
  if (server) {
    (*server)->publish(state);
    const std::string line =
        "Aperçu du blog sur http://127.0.0.1:" + std::to_string((*server)->port()) +
        "/ (Ctrl-C pour l'arrêter)\n";
    (void)std::fputs(line.c_str(), out);
    (void)std::fflush(out);
    preview.add_missing_links(state, site);
    (*server)->publish(state);
    served = serve_until_stopped(preview, **server, *watch, site, *stop);
    server->reset(); // every connection closed
  } else {
    served = tl::unexpected(server.error());
  }
  ::close(site);
  ::close(*stop);
  return served;
}

} // namespace orlume
