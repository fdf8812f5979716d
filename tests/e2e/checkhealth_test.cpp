// orlume checkhealth as a user runs it: the program built with a probe time
// limit of 2 seconds, over vaults whose links point at loopback servers.
#include <cstdlib>

#include <gtest/gtest.h>

#include "probe_fixture.hpp"
#include "process.hpp"

namespace orlume::testing {
namespace {

namespace fs = std::filesystem;

// Expected at the head of the standard output of each successful run, even when there is no link
// to check.
constexpr std::string_view SEPARATOR =
    "\n=============================================================\n\n";

// The program inherits our environment: no proxy unless a test sets one.
class Checkhealth : public WithProbeServers {
protected:
  // The text with "{main}", "{main-host}" (host and port) and "{tls}" filled in.
  static std::string with_servers(std::string text) {
    const std::string main = servers().main();
    for (const auto &[key, value] : {std::pair<std::string, std::string>{"{main}", main},
                                     {"{main-host}", main.substr(std::string("http://").size())},
                                     {"{tls}", servers().tls()}}) {
      // The search resumes where the value was inserted, so a value must not contain its own key,
      // or the loop would not end.
      for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        text.replace(at, key.size(), value);
      }
    }
    return text;
  }
  [[nodiscard]] fs::path blog() const { return dir_.path() / "Obsidian" / "05 - Blog"; }
  void write_note(const fs::path &relative, const std::string &text) const {
    fs::create_directories((blog() / relative).parent_path());
    write_file(blog() / relative, text);
  }
  // The vault is found from the working directory, so each run sees only the notes this test wrote
  // in its temporary folder.
  [[nodiscard]] ProcessResult check() const {
    ProcessOptions options;
    options.working_dir = dir_.path();
    return run_process(ORLUME_PROBE_PROGRAM, {"checkhealth"}, options);
  }

private:
  TempDir dir_;
};

TEST_F(Checkhealth, ReportsEveryInlineLinkThatDoesNotAnswer200) {
  // The raw string needs its "md" delimiter because the "vu" line contains a parenthesis followed
  // by a quotation mark, which would end a plain one. That line also shows that a link in the
  // front matter is not counted.
  write_note("Voyage.md", with_servers(R"md(+++
date = "2024-05-01"
vu = "[x]({main}/meta)"
+++
# Voyage

[ok]({main}/ok), [absent]({main}/absent), [déplacé]({main}/deplace),
[boucle]({main}/chaine/11), [privé]({main}/prive), [ailleurs]({main}/autre-port),
[tls]({tls}/ok), [encore]({main}/ok)

[ancre](#ancre), [note](<Autre note.md>), [courriel](mailto:moi@exemple.fr)

Pas comptés : [ref][r], <{main}/auto>, [[Wiki]], ![image]({main}/image.png),
<a href="{main}/html">a</a>.

[r]: {main}/reference
)md"));
  // No front matter and a draft tag: neither keeps a note from being checked. The report names it
  // "Brouillon.md", without its folder.
  write_note("Voyages/Brouillon.md",
             with_servers("#Draft [a]({main}/absent) [b](HTTP://{main-host}/vide) "
                          "[c](<{main}/un chemin>) [d]({main}/muet)\n"));
  const ProcessResult result = check();
  // Broken links are findings, not a failure of the command, so the status stays 0.
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // Voyage.md has 11 inline links, {main}/ok twice, so 10 count; with the 4 of Brouillon.md that
  // makes 14. Repeats are merged within a note only: {main}/absent appears under both. Lines are
  // sorted by note, then by link in byte order, which puts "HTTP" before "http". A link that ends
  // in 200 leaves just its counter, with no newline, and the next "\r" writes over it.
  EXPECT_EQ(
      result.out,
      std::string(SEPARATOR) +
          with_servers(
              "\r1/14link Brouillon.md HTTP://{main-host}/vide : 204\n"
              "\r2/14link Brouillon.md {main}/absent : 404\n"
              "\r3/14link Brouillon.md {main}/muet : "
              "ERROR error sending request for url ({main}/muet)\n"
              "\r4/14link Brouillon.md {main}/un chemin : 404\n"
              "\r5/14link Voyage.md #ancre : ERROR builder error\n"
              "\r6/14link Voyage.md Autre note.md : ERROR builder error\n"
              "\r7/14link Voyage.md {main}/absent : 404\n"
              "\r8/14" // autre-port
              "\r9/14link Voyage.md {main}/chaine/11 : "
              "ERROR error following redirect for url ({main}/chaine/1)\n"
              "\r10/14" // deplace
              "\r11/14" // ok
              "\r12/14link Voyage.md {main}/prive : 403\n"
              "\r13/14link Voyage.md {tls}/ok : ERROR error sending request for url ({tls}/ok)\n"
              "\r14/14link Voyage.md mailto:moi@exemple.fr : "
              "ERROR builder error for url (mailto:moi@exemple.fr)\n"));

  // The build's authorization value went to the first server only.
  bool authorized = false;
  for (const std::string &request : servers().requests()) {
    // A logged request is tab-separated: server name, target, then headers. The tab after "/ok"
    // keeps longer paths out.
    if (request.starts_with("main\t/ok\t")) {
      authorized = request.find("\tauthorization: orlume-e2e-auth\t") != std::string::npos;
    }
    if (request.starts_with("other\t")) {
      // The header name alone is searched for, so any authorization value sent to this server
      // fails the test.
      EXPECT_EQ(request.find("authorization"), std::string::npos) << request;
    }
  }
  // Without this, a program that sent the value nowhere would pass the loop.
  EXPECT_TRUE(authorized);
}

TEST_F(Checkhealth, AnEmptyOrMissingBlogFolderGivesTheSeparatorAlone) {
  ProcessResult result = check();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, SEPARATOR);
  // The first run had no blog folder at all; this one finds it empty, and both must look the same.
  fs::create_directories(blog());
  result = check();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, SEPARATOR);
  EXPECT_EQ(result.err, "");
}

TEST_F(Checkhealth, ANoteThatIsNotUtf8StopsItBeforeAnyOutput) {
  write_note("Bon.md", "[a](" + servers().main() + "/ok)\n");
  // \xC3 opens a two-byte UTF-8 sequence, but a newline follows, so the note is invalid.
  write_note("Mauvais.md", "[a](" + servers().main() + "/ok) \xC3\n");
  const ProcessResult result = check();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error: stream did not contain valid UTF-8\n");
  // Bon.md is valid, yet its link was not requested: the notes are all read before the first
  // probe.
  EXPECT_TRUE(servers().requests().empty());
}

TEST_F(Checkhealth, GoesThroughTheProxyOfTheEnvironmentUnlessNoProxySaysOtherwise) {
  write_note("Note.md", "[a](" + servers().main() + "/absent)\n");
  // The output is the same with or without the proxy, so only the servers' request log can tell
  // the two routes apart.
  const std::string expected =
      std::string(SEPARATOR) + "\r1/1link Note.md " + servers().main() + "/absent : 404\n";
  ::setenv("HTTP_PROXY", servers().proxy().c_str(), 1); // NOLINT(concurrency-mt-unsafe)
  EXPECT_EQ(check().out, expected);
  // A request through a proxy carries the full URL as its target; a direct one carries only the
  // path.
  EXPECT_TRUE(servers().requests().front().starts_with("proxy\t" + servers().main() + "/absent"));
  // Cleared so that front() below is the first request of the second run. HTTP_PROXY is still set
  // there, so no_proxy has to override it.
  servers().clear_requests();
  ::setenv("no_proxy", "localhost,127.0.0.1", 1); // NOLINT(concurrency-mt-unsafe)
  EXPECT_EQ(check().out, expected);
  EXPECT_TRUE(servers().requests().front().starts_with("main\t/absent"));
}

} // namespace
} // namespace orlume::testing
