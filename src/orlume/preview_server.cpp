#include "orlume/preview_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/utf8.hpp"

namespace orlume {
namespace embedded {
extern const unsigned char PREVIEW_JS[];
extern const std::size_t PREVIEW_JS_SIZE;
} // namespace embedded

namespace {

// Ports tried after the one asked for, when it is taken.
constexpr int SPARE_PORTS = 9;
// Enough for 50 tabs and more; each connection has a thread of its own, so a
// slow or silent client holds up nobody else.
constexpr unsigned CONNECTION_LIMIT = 256;
// A client that sends or takes nothing for this long is let go.
constexpr unsigned IDLE_SECONDS = 60;
// An event stream says something at least this often, well within that.
constexpr std::chrono::seconds KEEP_ALIVE{15};

constexpr std::string_view TEMPORARY_PREFIX = ".orlume-partial-";

struct ContentType {
  std::string_view extension;
  std::string_view type;
};

// Every kind of file a site holds: pages, stylesheet, feed, fonts, images.
constexpr std::array CONTENT_TYPES{
    ContentType{".html", "text/html; charset=utf-8"},
    ContentType{".css", "text/css; charset=utf-8"},
    ContentType{".xml", "application/rss+xml; charset=utf-8"},
    ContentType{".js", "text/javascript; charset=utf-8"},
    ContentType{".txt", "text/plain; charset=utf-8"},
    ContentType{".png", "image/png"},
    ContentType{".jpg", "image/jpeg"},
    ContentType{".jpeg", "image/jpeg"},
    ContentType{".gif", "image/gif"},
    ContentType{".svg", "image/svg+xml"},
    ContentType{".webp", "image/webp"},
    ContentType{".avif", "image/avif"},
    ContentType{".ico", "image/vnd.microsoft.icon"},
    ContentType{".bmp", "image/bmp"},
    ContentType{".woff2", "font/woff2"},
    ContentType{".woff", "font/woff"},
    ContentType{".pdf", "application/pdf"},
    ContentType{".mp4", "video/mp4"},
    ContentType{".webm", "video/webm"},
};

std::string_view content_type(std::string_view name) {
  for (const ContentType &entry : CONTENT_TYPES) {
    if (name.size() > entry.extension.size() &&
        equal_ignoring_ascii_case(name.substr(name.size() - entry.extension.size()),
                                  entry.extension)) {
      return entry.type;
    }
  }
  return "application/octet-stream";
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      std::array<char, 8> escaped{};
      (void)std::snprintf(escaped.data(), escaped.size(), "\\u%04x", byte);
      out += escaped.data();
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// One event of the stream: the state as JSON on one line.
std::string state_event(const PreviewState &state) {
  std::string data = "{\"build\":" + std::to_string(state.build) +
                     ",\"ok\":" + (state.ok ? "true" : "false") +
                     ",\"report\":" + json_string(to_text_lossy(state.report)) + ",\"missing\":[";
  for (std::size_t i = 0; i < state.missing.size(); ++i) {
    data += (i == 0 ? "" : ",") + json_string(to_text_lossy(state.missing[i]));
  }
  return "event: state\ndata: " + data + "]}\n\n";
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The file of the site that `path` asks for: percent-decoded, "/" being
// "index.html"; nothing for anything but one plain name of the flat site
// (no "/", "." or "..", no NUL, no temporary of a build under way).
std::optional<std::string> file_name_of(std::string_view path) {
  if (!path.starts_with('/')) {
    return std::nullopt;
  }
  path.remove_prefix(1);
  std::string name;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      name += path[i];
      continue;
    }
    const int high = i + 2 < path.size() ? hex_value(path[i + 1]) : -1;
    const int low = high >= 0 ? hex_value(path[i + 2]) : -1;
    if (low < 0) {
      return std::nullopt;
    }
    name += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (name.empty()) {
    return std::string("index.html");
  }
  if (name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos || name.starts_with(TEMPORARY_PREFIX)) {
    return std::nullopt;
  }
  return name;
}

// The Host a browser sends for this server; a page of another site reaching
// 127.0.0.1 through a name of its own (DNS rebinding) sends that name.
bool is_own_host(const char *host, std::uint16_t port) {
  if (host == nullptr) {
    return false;
  }
  const std::string suffix = ":" + std::to_string(port);
  constexpr std::array<std::string_view, 3> NAMES{"127.0.0.1", "localhost", "[::1]"};
  return std::ranges::any_of(NAMES, [&](std::string_view name) {
    return equal_ignoring_ascii_case(host, std::string(name) + suffix);
  });
}

// Only whole reads count: a page is read once, to add the script.
std::optional<std::string> read_all(int fd, off_t size) {
  std::string text(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t got =
        ::pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return std::nullopt;
    }
    done += static_cast<std::size_t>(got);
  }
  return text;
}

} // namespace

struct PreviewServer::Shared {
  int site = -1;
  std::uint16_t port = 0;
  MHD_Daemon *daemon = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  std::string event;         // the latest state, as an event of the stream
  std::uint64_t version = 0; // counts the states published
  bool stopping = false;
  std::string script;
};

namespace {

using Shared = PreviewServer::Shared;

// One reader of the event stream.
struct Stream {
  Shared *shared;
  std::uint64_t sent = 0; // the version it last sent; 0: none yet
  std::string pending;    // what it has still to send of the last event
  std::size_t offset = 0;
};

ssize_t read_stream(void *cls, std::uint64_t /*position*/, char *buffer, std::size_t max) {
  auto *stream = static_cast<Stream *>(cls);
  if (stream->offset == stream->pending.size()) {
    Shared &shared = *stream->shared;
    std::unique_lock lock(shared.mutex);
    // Each connection has its thread: waiting here holds up no other one.
    const bool news = shared.changed.wait_for(
        lock, KEEP_ALIVE, [&] { return shared.stopping || shared.version != stream->sent; });
    if (shared.stopping) {
      return MHD_CONTENT_READER_END_OF_STREAM;
    }
    if (news) {
      stream->pending = shared.event;
      stream->sent = shared.version;
    } else {
      stream->pending = ": ping\n\n"; // a comment keeps the connection alive
    }
    stream->offset = 0;
  }
  const std::size_t length = std::min(max, stream->pending.size() - stream->offset);
  std::copy_n(stream->pending.data() + stream->offset, length, buffer);
  stream->offset += length;
  return static_cast<ssize_t>(length);
}

void free_stream(void *cls) {
  delete static_cast<Stream *>(cls); // NOLINT(cppcoreguidelines-owning-memory): MHD's callback
}

MHD_Result queue(MHD_Connection *connection, unsigned status, MHD_Response *response) {
  (void)MHD_add_response_header(response, "Cache-Control", "no-store");
  (void)MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return queued;
}

MHD_Result refuse(MHD_Connection *connection, unsigned status, std::string_view text) {
  MHD_Response *response = MHD_create_response_from_buffer(
      text.size(), const_cast<char *>(text.data()), MHD_RESPMEM_PERSISTENT);
  (void)MHD_add_response_header(response, "Content-Type", "text/plain; charset=utf-8");
  if (status == MHD_HTTP_METHOD_NOT_ALLOWED) {
    (void)MHD_add_response_header(response, "Allow", "GET, HEAD");
  }
  return queue(connection, status, response);
}

MHD_Result serve_events(MHD_Connection *connection, Shared &shared) {
  auto *stream =
      new Stream{&shared, 0, {}, 0}; // NOLINT(cppcoreguidelines-owning-memory): MHD frees it
  MHD_Response *response =
      MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, read_stream, stream, free_stream);
  (void)MHD_add_response_header(response, "Content-Type", "text/event-stream");
  return queue(connection, MHD_HTTP_OK, response);
}

MHD_Result serve_file(MHD_Connection *connection, const Shared &shared, const std::string &name) {
  // Through the folder's handle, no link followed, not waiting on a pipe.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): openat(2) is variadic
  const int fd =
      ::openat(shared.site, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    if (fd >= 0) {
      ::close(fd);
    }
    return refuse(connection, MHD_HTTP_NOT_FOUND, "Introuvable\n");
  }
  const std::string_view type = content_type(name);
  MHD_Response *response = nullptr;
  if (type.starts_with("text/html")) {
    std::optional<std::string> page = read_all(fd, status.st_size);
    ::close(fd);
    if (!page) {
      return refuse(connection, MHD_HTTP_NOT_FOUND, "Introuvable\n");
    }
    // On the way out only: the file itself stays as blog wrote it.
    const std::size_t end = page->rfind("</body>");
    page->insert(end == std::string::npos ? page->size() : end, shared.script);
    response = MHD_create_response_from_buffer(page->size(), page->data(), MHD_RESPMEM_MUST_COPY);
  } else {
    response = MHD_create_response_from_fd(static_cast<std::uint64_t>(status.st_size), fd);
  }
  (void)MHD_add_response_header(response, "Content-Type", std::string(type).c_str());
  return queue(connection, MHD_HTTP_OK, response);
}

MHD_Result handle(void *cls, MHD_Connection *connection, const char *url, const char *method,
                  const char * /*version*/, const char * /*upload_data*/,
                  std::size_t * /*upload_data_size*/, void ** /*request*/) {
  Shared &shared = *static_cast<Shared *>(cls);
  const std::string_view verb = method;
  if (verb != MHD_HTTP_METHOD_GET && verb != MHD_HTTP_METHOD_HEAD) {
    return refuse(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Lecture seule\n");
  }
  if (!is_own_host(MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Host"), shared.port)) {
    return refuse(connection, MHD_HTTP_FORBIDDEN, "Interdit\n");
  }
  if (url == EVENTS_PATH) {
    return serve_events(connection, shared);
  }
  const std::optional<std::string> name = file_name_of(url);
  if (!name) {
    return refuse(connection, MHD_HTTP_NOT_FOUND, "Introuvable\n");
  }
  return serve_file(connection, shared, *name);
}

// The path as it came: it is decoded by file_name_of, with its own rules.
std::size_t keep_escapes(void * /*cls*/, MHD_Connection * /*connection*/, char *text) {
  return std::strlen(text);
}

// A listening socket on 127.0.0.1:`port`, or errno.
tl::expected<int, int> listen_on(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return tl::unexpected(errno);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API
  if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    ::close(fd);
    return tl::unexpected(error);
  }
  return fd;
}

std::uint16_t bound_port(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API
  (void)::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
  return ntohs(address.sin_port);
}

} // namespace

tl::expected<std::unique_ptr<PreviewServer>, CommandError>
PreviewServer::start(int site, std::uint16_t port, std::FILE *err) {
  tl::expected<int, int> listening = tl::unexpected(EADDRINUSE);
  const int last = port == 0 ? 0 : std::min(port + SPARE_PORTS, 65535);
  for (int tried = port; tried <= last; ++tried) {
    listening = listen_on(static_cast<std::uint16_t>(tried));
    if (listening || listening.error() != EADDRINUSE) {
      break;
    }
    const std::string line =
        "Le port " + std::to_string(tried) + " est pris" +
        (tried < last ? ", essai du suivant\n"
                      : ", et les " + std::to_string(SPARE_PORTS) + " suivants aussi\n");
    (void)std::fputs(line.c_str(), err);
  }
  if (!listening) {
    return tl::unexpected(CommandError(IoError::from_errno(listening.error())));
  }
  std::unique_ptr<PreviewServer> server(new PreviewServer());
  server->shared_ = std::make_unique<Shared>();
  Shared &shared = *server->shared_;
  shared.site = site;
  shared.port = bound_port(*listening);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): bytes seen as text
  const std::string_view script(reinterpret_cast<const char *>(embedded::PREVIEW_JS),
                                embedded::PREVIEW_JS_SIZE);
  shared.script = "<script>" + std::string(script) + "</script>\n";
  shared.daemon = MHD_start_daemon(
      MHD_USE_AUTO | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD, 0, nullptr,
      nullptr, handle, &shared, MHD_OPTION_LISTEN_SOCKET, *listening, MHD_OPTION_CONNECTION_LIMIT,
      CONNECTION_LIMIT, MHD_OPTION_CONNECTION_TIMEOUT, IDLE_SECONDS, MHD_OPTION_UNESCAPE_CALLBACK,
      keep_escapes, nullptr, MHD_OPTION_END);
  if (shared.daemon == nullptr) {
    ::close(*listening);
    return tl::unexpected(CommandError(IoError::from_errno(errno != 0 ? errno : EIO)));
  }
  return server;
}

PreviewServer::~PreviewServer() {
  if (!shared_) {
    return;
  }
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->changed.notify_all();
  MHD_stop_daemon(shared_->daemon); // waits for every connection's thread
}

std::uint16_t PreviewServer::port() const {
  return shared_->port;
}

void PreviewServer::publish(const PreviewState &state) {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->event = state_event(state);
    ++shared_->version;
  }
  shared_->changed.notify_all();
}

} // namespace orlume
