#include "obsidian/probe.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include "core/utf8.hpp"
#include "url/url.hpp"

namespace obsidian {

using url::parse_url;
using url::Url;

namespace {

using Clock = std::chrono::steady_clock;

std::string for_url(std::string_view kind, const Url &url) {
  return std::string(kind) + " for url (" + url.href() + ")";
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Visible ASCII, spaces and tabs: nothing that could end the header early.
bool is_valid_header_value(std::string_view value) {
  return std::ranges::all_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x20 || c == '\t') && byte != 0x7F;
  });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// The head of one response, read line by line as the client hands it over.
struct Head {
  long status = 0;
  std::optional<std::string> location;
  bool complete = false;
};

// Stops the transfer at the blank line that ends a final head (1xx heads are
// skipped), so that no byte of the body is ever read.
std::size_t on_header(char *data, std::size_t size, std::size_t count, void *user) {
  auto &head = *static_cast<Head *>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    head.status = 0;
    head.location.reset();
    const std::size_t space = line.find(' ');
    for (std::size_t i = space + 1; space != std::string_view::npos && i < line.size() &&
                                    i < space + 4 && line[i] >= '0' && line[i] <= '9';
         ++i) {
      head.status = head.status * 10 + (line[i] - '0');
    }
  } else if (orlume::starts_with_ignoring_ascii_case(line, "location:")) {
    head.location = std::string(trimmed(line.substr(9)));
  } else if (trimmed(line).empty() && head.status >= 200) {
    head.complete = true;
    return 0; // ends the transfer here
  }
  return line.size();
}

std::size_t on_body(char * /*data*/, std::size_t /*size*/, std::size_t /*count*/, void * /*user*/) {
  return 0; // never reached: the head ends the transfer first
}

struct CurlDeleter {
  void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
  void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using Handle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, CurlDeleter>;

HeaderList request_headers(const ProbeSettings &settings, bool with_authorization) {
  curl_slist *list = nullptr;
  if (with_authorization) {
    // "name;" is how the client sends a header with an empty value.
    const std::string authorization = settings.authorization_value.empty()
                                          ? std::string("authorization;")
                                          : "authorization: " + settings.authorization_value;
    list = curl_slist_append(list, authorization.c_str());
  }
  const std::string user_agent = "user-agent: " + std::string(USER_AGENT);
  curl_slist *const with_agent = curl_slist_append(list, user_agent.c_str());
  if (with_agent == nullptr) {
    curl_slist_free_all(list);
    return nullptr;
  }
  return HeaderList(with_agent);
}

const char *environment_variable(const char *name) {
  return std::getenv(name); // NOLINT(concurrency-mt-unsafe): read on the one thread of the check
}

// One request of the probe: a GET of `url` on the probe's client, its head only.
// The outcome of a request that got no head is an error text.
tl::expected<Head, std::string> fetch_head(CURL *handle, const Url &url,
                                           const ProbeSettings &settings, bool with_authorization,
                                           Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) {
    return tl::unexpected(for_url("error sending request", url));
  }
  const HeaderList headers = request_headers(settings, with_authorization);
  const ProxyChoice proxy = choose_proxy(url.scheme, environment_variable);
  const std::string href = url.href();
  Head head;
  const bool set =
      headers != nullptr && curl_easy_setopt(handle, CURLOPT_URL, href.c_str()) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_PROXY, proxy.proxy.c_str()) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_NOPROXY, proxy.no_proxy.c_str()) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count())) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_HEADERDATA, &head) == CURLE_OK;
  if (!set) {
    return tl::unexpected(for_url("builder error", url));
  }
  const CURLcode result = curl_easy_perform(handle);
  (void)curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
  if (head.complete) {
    return head; // the transfer was stopped on purpose, or ended by itself
  }
  if (result == CURLE_URL_MALFORMAT) {
    return tl::unexpected(for_url("builder error", url));
  }
  return tl::unexpected(for_url("error sending request", url));
}

// What stays the same for every request of one probe.
bool configure(CURL *handle) {
  const auto header_callback = &on_header;
  const auto body_callback = &on_body;
  return curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK && // followed below
         curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, header_callback) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, body_callback) == CURLE_OK;
}

} // namespace

ProxyChoice choose_proxy(std::string_view scheme, const EnvironmentLookup &getenv) {
  const auto first_set = [&getenv](std::initializer_list<const char *> names) -> std::string {
    for (const char *name : names) {
      const char *value = getenv(name);
      if (value != nullptr && *value != '\0') {
        return value;
      }
    }
    return {};
  };
  std::string proxy;
  if (scheme == "http") {
    proxy = getenv("REQUEST_METHOD") != nullptr ? first_set({"http_proxy"})
                                                : first_set({"http_proxy", "HTTP_PROXY"});
  } else if (scheme == "https") {
    proxy = first_set({"https_proxy", "HTTPS_PROXY"});
  }
  if (proxy.empty()) {
    proxy = first_set({"all_proxy", "ALL_PROXY"});
  }
  return ProxyChoice{std::move(proxy), first_set({"no_proxy", "NO_PROXY"})};
}

ProbeOutcome probe_link(std::string_view destination, const ProbeSettings &settings) {
  const Clock::time_point deadline = Clock::now() + settings.timeout;
  std::optional<Url> url = parse_url(destination);
  if (!url) {
    return tl::unexpected(std::string("builder error"));
  }
  if (url->scheme != "http" && url->scheme != "https") {
    return tl::unexpected(for_url("builder error", *url));
  }
  const Handle handle(curl_easy_init());
  if (!handle || !configure(handle.get()) || !is_valid_header_value(settings.authorization_value)) {
    return tl::unexpected(for_url("builder error", *url));
  }
  // Our own redirect loop: the client would send the authorization header
  // again when a chain comes back to the first host, and this one never does.
  bool with_authorization = true;
  for (int redirects = 0;; ++redirects) {
    tl::expected<Head, std::string> head =
        fetch_head(handle.get(), *url, settings, with_authorization, deadline);
    if (!head) {
      return tl::unexpected(std::move(head.error()));
    }
    std::optional<Url> next;
    if (is_redirect(head->status) && head->location) {
      next = parse_url(*head->location, &*url);
    }
    if (!next || (next->scheme != "http" && next->scheme != "https")) {
      return static_cast<std::uint16_t>(head->status);
    }
    if (redirects == MAX_REDIRECTS) {
      return tl::unexpected(for_url("error following redirect", *url));
    }
    // Another host, port or scheme: the header would reach another server, or
    // the same one over clear text (https to http on one port).
    if (!next->has_same_origin(*url)) {
      with_authorization = false;
    }
    url = std::move(next);
  }
}

} // namespace obsidian
