#include "orlume/serve.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/output_folder.hpp"
#include "core/utf8.hpp"
#include "obsidian/vault.hpp"
#include "orlume/build.hpp"
#include "orlume/preview_server.hpp"
#include "orlume/watch.hpp"
#include "parse/missing_links.hpp"
#include "types/publication.hpp"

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

bool is_file_of(int folder, const std::string &name) {
  struct stat status {};
  return name.find('/') == std::string::npos &&
         ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(status.st_mode);
}

// Every link of the notes that leads nowhere, "NOTE:LINE LINK" each: a wiki
// link to no page the site has, an image or embed of no file it has.
std::vector<std::string> missing_links(const Settings &settings, int site) {
  std::vector<std::string> entries;
  std::unordered_set<std::string> pages;
  for (const obsidian::NoteEntry &entry : obsidian::walk_notes(settings.blog_dir)) {
    pages.insert(Publication::page_file_name(entry.path));
    entries.push_back(entry.path.native());
  }
  std::unordered_set<std::string> images;
  for (const obsidian::NoteEntry &entry :
       obsidian::NoteWalk(settings.images_dir, obsidian::WalkOf::Files)) {
    images.insert(entry.file_name);
  }
  const auto has_page = [&](std::string_view target) {
    const std::string name = std::string(target) + ".html";
    return pages.contains(name) || is_file_of(site, name);
  };
  const auto has_file = [&](std::string_view name) {
    return images.contains(std::string(name)) || is_file_of(site, std::string(name));
  };
  std::vector<std::string> missing;
  obsidian::NoteReader reader(settings.blog_dir);
  for (const std::string &path : entries) {
    const auto content = reader.read(path);
    if (!content || !*content) {
      continue; // the build says what is wrong with it
    }
    for (const MissingLink &link : find_missing_links(**content, has_page, has_file)) {
      missing.push_back(to_text_lossy(path) + ":" + std::to_string(link.line) + " " + link.text);
    }
  }
  return missing;
}

class Preview {
public:
  Preview(const Settings &settings, std::FILE *out, std::FILE *err)
      : settings_(settings), out_(out), err_(err) {}

  // Builds as blog does, printing what blog prints; the result for the pages.
  PreviewState build() {
    const Outcome built = build_site(settings_.blog_dir, settings_.output_dir, settings_.images_dir,
                                     settings_.site_owner, settings_.site_url, out_, err_, &cache_);
    (void)std::fflush(out_);
    PreviewState state;
    state.build = ++builds_;
    state.ok = built.has_value();
    if (!built) {
      state.report = format_report(built.error());
      (void)std::fputs(state.report.c_str(), err_);
      (void)std::fflush(err_);
      refused_ = built.error().source_if<UnsafeOutputDir>() != nullptr;
    }
    return state;
  }

  // Adds the links that lead nowhere to `state`, and prints them.
  void add_missing_links(PreviewState &state, int site) {
    state.missing = missing_links(settings_, site);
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

  // Whether the last build refused the output folder.
  [[nodiscard]] bool refused() const { return refused_; }

private:
  const Settings &settings_;
  std::FILE *out_;
  std::FILE *err_;
  BuildCache cache_;
  std::uint64_t builds_ = 0;
  bool refused_ = false;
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
    PreviewState state = preview.build();
    server.publish(state); // the pages reload at once; the list follows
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
  PreviewState state = preview.build();
  if (preview.refused()) {
    ::close(*stop);
    return {}; // reported; nothing of a folder that is not ours is served
  }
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
