// The link probe against real servers on the loopback interface
// (tests/support/probe_servers.py): statuses, redirects, the authorization
// header, failures, hostile answers and proxies.
#include "obsidian/probe.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "probe_fixture.hpp"

namespace obsidian {
namespace {

using orlume::testing::ProbeServers;
using namespace std::chrono_literals;

// Wraps a message as a failed outcome, so that tables can mix it with plain status numbers.
ProbeOutcome error(std::string text) {
  return tl::unexpected(std::move(text));
}

// The requests that reached `server` ("main", "other", "proxy"), as fields.
std::vector<std::vector<std::string>> requests_to(const ProbeServers &servers,
                                                  std::string_view server) {
  // A logged line is split at its tabs: the server, the path, the client's port, then the headers,
  // one to a field.
  std::vector<std::vector<std::string>> found;
  for (const std::string &line : servers.requests()) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // On the last field tab is npos, and substr cuts the huge length down to what remains, so the
    // field is kept before the loop ends. Even an empty line gives one field, which makes front()
    // valid below.
    for (std::size_t tab = line.find('\t');; tab = line.find('\t', start)) {
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) {
        break;
      }
      start = tab + 1;
    }
    if (fields.front() == server) {
      found.push_back(std::move(fields));
    }
  }
  return found;
}

class Probe : public orlume::testing::WithProbeServers {
protected:
  // The two seconds here are the limit that the time test further down relies on.
  static ProbeOutcome probe(std::string_view destination) {
    return probe_link(destination, ProbeSettings{"orlume-test-auth", 2s});
  }
};

TEST_F(Probe, TellsTheStatusOfTheLastResponse) {
  const std::string main = servers().main();
  // The port follows the last colon, as the scheme has one of its own. It is needed to write the
  // same server's address in other forms.
  const std::string port = main.substr(main.rfind(':') + 1);
  // /chaine/10 ends in 200 and /chaine/11 in an error naming /chaine/1, so the limit on redirects
  // falls between them. A redirect without a location, or towards ftp or file, is not followed and
  // its own 302 becomes the result. The map sorts its keys, so the probes do not run in the order
  // written here.
  const std::map<std::string, ProbeOutcome> cases = {
      {main + "/ok", 200},
      {main + "/absent", 404},
      {main + "/vide", 204},
      {main + "/deplace", 200},
      {main + "/chaine/10", 200},
      {main + "/chaine/11", error("error following redirect for url (" + main + "/chaine/1)")},
      {main + "/sans-location", 302},
      {main + "/vers-ftp", 302},
      {main + "/vers-file", 302},
      {main + "/prive", 403},
      {main + "/autre-port", 200},   // 403 there if the header had followed
      {main + "/aller-retour", 200}, // back on the first port, still without it
      {main + "/un chemin", 404},
      {main + "/o\x01k\t", 404},
      {main + "/" + std::string(100'000, 'a'), 414}, // too long for the server, not for us
      {"HTTP://127.0.0.1:" + port + "/./ok", 200},
      {"http://\uFF11\uFF12\uFF17.\uFF10.\uFF10.\uFF11:" + port + "/ok", 200}, // full-width digits
  };
  for (const auto &[destination, expected] : cases) {
    EXPECT_EQ(probe(destination), expected) << destination;
  }
  // A set, because redirects and repeated cases may ask for the same path more than once.
  std::set<std::string> paths;
  for (const auto &request : requests_to(servers(), "main")) {
    paths.insert(request[1]);
  }
  // What was sent, not what was returned: the space becomes %20, the control character %01, and
  // the tab at the end is gone.
  EXPECT_TRUE(paths.contains("/un%20chemin"));
  EXPECT_TRUE(paths.contains("/o%01k"));
}

TEST_F(Probe, UnusableDestinationsAreNeverSent) {
  // The message names the URL when the text could be parsed but its scheme is not usable, and
  // leaves it out otherwise. The URL shown is the parsed form: FTP is put in lower case and port
  // 21, the default for that scheme, is dropped.
  const std::map<std::string, ProbeOutcome> cases = {
      {"Notes/Autre note.md", error("builder error")},
      {"#ancre", error("builder error")},
      {"", error("builder error")},
      {"http://a b/", error("builder error")},
      {"http://[::1/", error("builder error")},
      {"mailto:Moi@Exemple.fr", error("builder error for url (mailto:Moi@Exemple.fr)")},
      {"file:///etc/passwd", error("builder error for url (file:///etc/passwd)")},
      {"FTP://127.0.0.1:21/x", error("builder error for url (ftp://127.0.0.1/x)")},
      {servers().main() + "\x01/ok", error("builder error")},
  };
  for (const auto &[destination, expected] : cases) {
    EXPECT_EQ(probe(destination), expected) << destination;
  }
  // The last case starts with a live server's address, so an empty log shows that it was turned
  // down before anything was sent.
  EXPECT_TRUE(servers().requests().empty());
}

TEST_F(Probe, FailuresToGetAnAnswerAreSendingErrors) {
  // A port that nobody listens on: bound, then released.
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind lets the system choose a free one; getsockname then tells
  // which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr *>(&address), size), 0);         // NOLINT
  ASSERT_EQ(::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &size), 0); // NOLINT
  ::close(socket);
  // The port is stored in network byte order and must be converted before it is printed.
  const std::string closed = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

  // Three different failures share one message, which repeats the destination unchanged.
  for (const std::string &destination :
       {closed, servers().main() + "/ferme", servers().tls() + "/ok"}) {
    EXPECT_EQ(probe(destination), error("error sending request for url (" + destination + ")"));
  }
}

TEST_F(Probe, HostileServersEndWithinTheTimeLimit) {
  const std::string main = servers().main();
  // The limit has to cover the whole exchange: one that started again at each byte received would
  // never stop an answer that trickles in. An answer whose status has arrived counts as a success,
  // whatever the size of its body.
  const std::map<std::string, ProbeOutcome> cases = {
      {main + "/muet", error("error sending request for url (" + main + "/muet)")},
      {main + "/goutte-a-goutte",
       error("error sending request for url (" + main + "/goutte-a-goutte)")},
      {main + "/entetes-sans-fin",
       error("error sending request for url (" + main + "/entetes-sans-fin)")},
      {main + "/corps-enorme", 200}, // the body is never read
  };
  for (const auto &[destination, expected] : cases) {
    // Measured for each case separately, on a clock that does not jump when the system time is
    // set.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(probe(destination), expected) << destination;
    // Generous: two seconds of limit on a shared machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s) << destination;
  }
}

TEST_F(Probe, SendsTheTwoHeadersAndANewConnectionEachTime) {
  ASSERT_EQ(probe(servers().main() + "/ok"), 200);
  ASSERT_EQ(probe(servers().main() + "/ok"), 200);
  const auto requests = requests_to(servers(), "main");
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(std::vector<std::string>(requests[0].begin() + 3, requests[0].end()),
            (std::vector<std::string>{"Host: " + servers().main().substr(7), "Accept: */*",
                                      "authorization: orlume-test-auth",
                                      "user-agent: CHECK_BROKEN_LINK/1.0"}));
  // A connection kept open for the second request would show the same port twice.
  EXPECT_NE(requests[0][2], requests[1][2]); // two client ports
}

TEST_F(Probe, TakesTheProxyFromTheEnvironment) {
  const std::string destination = servers().main() + "/ok";
  // The log is cleared first, so that a request from an earlier step is not counted. The probe
  // must give 200 either way; only the log tells which way it went.
  const auto through_proxy = [&] {
    servers().clear_requests();
    EXPECT_EQ(probe(destination), 200);
    return !requests_to(servers(), "proxy").empty();
  };
  ::setenv("http_proxy", servers().proxy().c_str(), 1); // NOLINT(concurrency-mt-unsafe)
  EXPECT_TRUE(through_proxy());
  // A proxy receives the full URL in the request, where a server receives only the path.
  EXPECT_EQ(requests_to(servers(), "proxy").front()[1], destination);
  ::setenv("NO_PROXY", "127.0.0.1", 1); // NOLINT(concurrency-mt-unsafe)
  // http_proxy is still set here, so the direct connection is due to NO_PROXY alone. Both are
  // removed before the next step, which would otherwise say nothing about HTTP_PROXY.
  EXPECT_FALSE(through_proxy());
  ::unsetenv("NO_PROXY");                               // NOLINT(concurrency-mt-unsafe)
  ::unsetenv("http_proxy");                             // NOLINT(concurrency-mt-unsafe)
  ::setenv("HTTP_PROXY", servers().proxy().c_str(), 1); // NOLINT(concurrency-mt-unsafe)
  EXPECT_TRUE(through_proxy());
  // In a CGI program HTTP_PROXY may come from a request's "Proxy" header.
  ::setenv("REQUEST_METHOD", "GET", 1); // NOLINT(concurrency-mt-unsafe)
  // HTTP_PROXY is still set as well; the presence of REQUEST_METHOD is what makes it ignored.
  EXPECT_FALSE(through_proxy());
}

TEST(ChooseProxy, LowerCaseFirstThenAllProxy) {
  const std::map<std::string, std::string> environment = {
      {"HTTP_PROXY", "http://H"}, {"https_proxy", "http://s"}, {"HTTPS_PROXY", "http://S"},
      {"ALL_PROXY", "http://A"},  {"no_proxy", "a.test"},      {"NO_PROXY", "b.test"}};
  // Answers as getenv does, with null for a name that is not set. The pointers lead into the map,
  // which outlives the calls.
  const auto lookup = [&](const char *name) -> const char * {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  };
  // There is no http_proxy in the map, so the upper-case name serves for http. For https and for
  // the exclusions both spellings exist, and the lower-case one wins.
  EXPECT_EQ(choose_proxy("http", lookup).proxy, "http://H");
  EXPECT_EQ(choose_proxy("https", lookup).proxy, "http://s");
  EXPECT_EQ(choose_proxy("http", lookup).no_proxy, "a.test");
  // The same environment with REQUEST_METHOD added: HTTP_PROXY is passed over and the choice falls
  // to ALL_PROXY.
  const auto cgi = [&](const char *name) -> const char * {
    return std::string_view(name) == "REQUEST_METHOD" ? "POST" : lookup(name);
  };
  EXPECT_EQ(choose_proxy("http", cgi).proxy, "http://A");
  // With nothing set, the proxy is an empty string.
  EXPECT_EQ(choose_proxy("http", [](const char *) -> const char * { return nullptr; }).proxy, "");
}

} // namespace
} // namespace obsidian
