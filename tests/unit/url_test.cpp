// Our URL parser and serialisation against the WHATWG URL Standard's reference
// implementation (npm whatwg-url, run with node).
#include "url/url.hpp"

#include <cstdlib>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "process.hpp"

namespace url {
namespace {

using orlume::testing::run_process;
using orlume::testing::TempDir;
using orlume::testing::write_file;

// One input for the parser, with the base it is resolved against. An empty base means no base at
// all, so a test that wants an empty string as its base cannot be written with this type.
struct Case {
  Case(std::string input_text, std::string base_text = {}) // NOLINT(google-explicit-constructor)
      : input(std::move(input_text)), base(std::move(base_text)) {}
  std::string input;
  std::string base; // "" for none
};

// Two lowercase digits per byte, high half first: "é" (C3 A9) becomes "c3a9". The inputs hold
// spaces, tabs, newlines and control characters, which would otherwise break a table of one case
// per line with a space between its fields.
std::string to_hex(std::string_view bytes) {
  constexpr std::string_view HEX = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    // Where char is signed, a byte above 0x7F is negative, and its shift would index far outside
    // HEX.
    const auto byte = static_cast<unsigned char>(c);
    out += HEX[byte >> 4U];
    out += HEX[byte & 0xFU];
  }
  return out;
}

// The inverse of to_hex: "c3a9" gives back the bytes C3 A9, and an empty text gives an empty
// string. The loop condition leaves out a last digit without a partner. A pair that does not start
// like a number makes std::stoi throw, which fails the test.
std::string from_hex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// The reference's href for each case, or nothing when it is no URL.
std::vector<std::optional<std::string>> reference_hrefs(const std::vector<Case> &cases) {
  const TempDir dir;
  std::string table;
  for (const Case &c : cases) {
    // An empty text is the empty hex; a split on one space still finds it.
    table += to_hex(c.input) + " " + (c.base.empty() ? "-" : to_hex(c.base)) + "\n";
  }
  write_file(dir.path() / "cases.txt", table);
  orlume::testing::ProcessOptions options;
  options.working_dir = ORLUME_SOURCE_DIR;
  const auto result = run_process(
      "/usr/bin/env", {"node", ORLUME_WHATWG_HREF_SCRIPT, (dir.path() / "cases.txt").string()},
      options);
  // ASSERT_EQ returns without a value, so it cannot be used in a function that returns a vector.
  // After a failed run the function goes on with the output it has, and the callers compare the
  // sizes before they index the result.
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::optional<std::string>> hrefs;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    // "-" stands for an input the reference refuses. An empty line would be an empty href, which
    // is a different result from none.
    hrefs.push_back(line == "-" ? std::nullopt : std::optional(from_hex(line)));
  }
  return hrefs;
}

// Each case parsed (against its base, when it has one) gives the reference's
// href; the first 20 differences are told.
void expect_reference_hrefs(const std::vector<Case> &cases) {
  const std::vector<std::optional<std::string>> expected = reference_hrefs(cases);
  ASSERT_EQ(expected.size(), cases.size());
  int differences = 0;
  for (std::size_t i = 0; i < cases.size() && differences < 20; ++i) {
    const std::optional<Url> base = cases[i].base.empty() ? std::nullopt : parse_url(cases[i].base);
    const std::optional<Url> url = parse_url(cases[i].input, base ? &*base : nullptr);
    const std::optional<std::string> href = url ? std::optional(url->href()) : std::nullopt;
    if (href != expected[i]) {
      ++differences;
      ADD_FAILURE() << "input: " << cases[i].input << " base: " << cases[i].base
                    << "\n ours: " << href.value_or("(none)")
                    << "\n reference: " << expected[i].value_or("(none)");
    }
  }
}

TEST(ParseUrl, SerialisesAsTheReferenceImplementation) {
  const std::vector<Case> cases = {
      // Absolute destinations as notes write them.
      {"https://exemple.fr"},
      {"HTTP://Exemple.COM:80/Chemin"},
      {"https://exemple.fr:443/"},
      {"https://exemple.fr:8443/a"},
      {"http://exemple.fr:/x"},
      {"http://exemple.fr/un chemin/avec des espaces?q=un mot#une ancre"},
      {"http://exemple.fr/\"<>`{}^|[]\\x?\"'<>`#\"<>`'"},
      {"  \t http://exemple.fr/a\tb\nc\r  "},
      {"http://exemple.fr/\x01\x7F\x1F"},
      {"http://exemple.fr/é?é#é"},
      {"http://exemple.fr/%2e/a/./b/../c/%2E%2e/d"},
      {"http://exemple.fr/a/.."},
      {"http:exemple.fr/x"},
      {"http:\\\\exemple.fr\\a\\b"},
      {"http://user:pa ss@exemple.fr/"},
      {"http://@exemple.fr/"},
      {"http://a@b@exemple.fr/"},
      {"http://user@/"},
      // Hosts.
      {"http://Bücher.example/"},
      {"http://ÉCOLE.fr/"},
      {"http://例え.テスト/パス"},
      {"http://faß.de/"},
      {"http://exemple\xE3\x80\x82"
       "fr/"},
      {"http://xn--bcher-kva.example/"},
      {"http://XN--BCHER-KVA.example/"},
      {"http://xn--/"},
      {"http://xn--abc-/"},
      {"http://xn--zz9999999/"},
      {"http://xn--Bcher-kva.example/"},
      {"http://ς.gr/"},
      {"http://ẞ.de/"},
      {"http://exa%41mple.com/"},
      {"http://%zz/"},
      {"http://a b/"},
      {"http://a<b/"},
      {"http://a%20b/"},
      {"http://"},
      {"http:///x"},
      {"http://0x7f.1/"},
      {"http://127.0.0.1:8080/"},
      {"http://999999999/"},
      {"http://0x100000000/"},
      {"http://1.2.3.4.5/"},
      {"http://1.2.3.09/"},
      {"http://256.0.0.1/"},
      {"http://[::1]:8080/"},
      {"http://[1:0:0:2::3:0]/"},
      {"http://[::ffff:1.2.3.4]/"},
      {"http://[0:0:0:0:0:0:0:0]/"},
      {"http://[1::2::3]/"},
      {"http://[::1/"},
      {"http://h:65535/"},
      {"http://h:65536/"},
      {"http://h:8a/"},
      // Not http(s), or no URL at all.
      {"mailto:quelquun@exemple.fr"},
      {"mailto:a b ?x"},
      {"file:///home/moi/note.md"},
      {"file://localhost/x"},
      {"file:///C|/x"},
      {"ftp://Hôte:21/a"},
      {"javascript:alert(1)"},
      {"web+demo:/.//not-a-host/"},
      {"sc://ho st/"},
      {"sc://h/a b"},
      {"Notes/Autre note.md"},
      {"#ancre"},
      {""},
      {"//exemple.fr/x"},
      {"1http://x/"},
      // Redirect locations, relative to the URL that answered.
      {"c", "http://h.test:8080/a/b?q#f"},
      {"../c", "http://h.test:8080/a/b"},
      {"/c?d", "http://h.test:8080/a/b"},
      {"//autre.test/x", "http://h.test:8080/a/b"},
      {"?z", "http://h.test:8080/a/b?q"},
      {"#f", "http://h.test:8080/a/b?q"},
      {"", "http://h.test:8080/a/b?q#f"},
      {"http:c", "http://h.test:8080/a/b"},
      {"https:c", "http://h.test:8080/a/b"},
      {"\\\\x\\y", "http://h.test/a"},
      {"https://ailleurs.test/", "http://h.test/"},
      {"ftp://h.test/x", "http://h.test/"},
      {"#x", "mailto:a"},
  };
  const std::vector<std::optional<std::string>> expected = reference_hrefs(cases);
  // Results are matched to cases by position alone, so a missing or extra line must stop the test
  // before expected[i] is read.
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Declared outside the if because parse_url takes a pointer to it below; it has to live until
    // that call is done.
    std::optional<Url> base;
    if (!cases[i].base.empty()) {
      base = parse_url(cases[i].base);
      ASSERT_TRUE(base) << cases[i].base;
    }
    const std::optional<Url> url = parse_url(cases[i].input, base ? &*base : nullptr);
    // A refusal is compared like any other result: both sides must give nothing, so accepting an
    // input the reference refuses fails, and so does the reverse.
    const std::optional<std::string> href = url ? std::optional(url->href()) : std::nullopt;
    EXPECT_EQ(href, expected[i]) << "input: " << cases[i].input << " base: " << cases[i].base;
  }
}

// How many random cases: 3,000 in every run; ORLUME_URL_RANDOM_CASES=152000
// (say) for a long comparison.
int random_case_count() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
  const char *asked = std::getenv("ORLUME_URL_RANDOM_CASES");
  // NOLINTNEXTLINE(cert-err34-c): 0 cases when it is no number
  return asked != nullptr ? std::atoi(asked) : 3000;
}

// Random mixes of the characters that steer the parser, absolute and against a
// base, as a hostile server's "location" could send them. No character beyond
// U+FFFF: whatwg-url 14.2.0 mangles them in user names ("http://😀a@h/" gives
// the user "%F0%9F%98%80%EF%BF%BD"), where the Standard and we keep them.
TEST(ParseUrl, RandomInputsSerialiseAsTheReferenceImplementation) {
  const std::vector<std::string> pieces = {
      "http:", "https:",    "file:",      "mailto:", "sc:",    "/",       "//",     "\\",
      "?",     "#",         "@",          ":",       "[",      "]",       "%",      "%2e",
      "%41",   ".",         "..",         "a",       "B",      "0",       "1",      "0x",
      "8080",  " ",         "\t",         "\x01",    "é",      "ß",       "例",     "xn--",
      "|",     "^",         "'",          "\"",      "<",      "`",       "{",      "~",
      "::1",   "127.0.0.1", "ﬁ",          "Ⅸ",       "\u200d", "\u00ad",  "Ａ",     "。",
      "İ",     "\u0301",    "٣",          "ا",       "\ufeff", "%00",     "%ff",    "%c3%a9",
      "255",   "0377",      "4294967295", "::",      ":0:",    "1.2.3.4", "\u2028", "\u00a0",
      "\u3000"};
  std::mt19937 random(20240501); // NOLINT(cert-msc32-c,cert-msc51-cpp): the same cases each run
  std::vector<Case> cases;
  for (int i = 0, count = random_case_count(); i < count; ++i) {
    std::string input;
    const auto length = std::uniform_int_distribution<int>(1, 12)(random);
    for (int j = 0; j < length; ++j) {
      input += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    }
    cases.emplace_back(input, i % 2 == 0 ? "" : "http://h.test:8080/a/b?q#f");
  }
  expect_reference_hrefs(cases);
}

// The pieces joined by ":", with "::" before the one at `gap` (or at the end).
std::string join_ipv6(const std::vector<std::string> &parts, std::optional<std::size_t> gap) {
  std::string host;
  for (std::size_t j = 0; j < parts.size(); ++j) {
    if (gap == j) {
      host += "::";
    } else if (j > 0) {
      host += ':';
    }
    host += parts[j];
  }
  if (gap == parts.size()) {
    host += "::";
  }
  return host;
}

// IPv6 hosts: eight pieces or a compression, an IPv4 address at the end or
// not, and one piece in three spoilt, as a hostile redirect could write them.
std::vector<Case> random_ipv6_cases() {
  const std::vector<std::string> pieces = {"0", "1", "ffff", "FfFf", "a", "00", "abcd", "0db8"};
  const std::vector<std::string> spoilt = {"12345", "",         ":",         "g",
                                           "1.2.3", "01.2.3.4", "256.1.1.1", "::"};
  const std::vector<std::string> ipv4 = {"1.2.3.4", "255.0.0.1", "0.0.0.0"};
  std::mt19937 random(20270103); // NOLINT(cert-msc32-c,cert-msc51-cpp): the same cases each run
  const auto below = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  std::vector<Case> cases;
  for (int i = 0; i < 2000; ++i) {
    const bool compressed = below(2) == 1;
    const bool with_ipv4 = below(4) == 0;
    const std::size_t count = compressed ? below(8) : 8;
    std::vector<std::string> parts;
    for (std::size_t j = with_ipv4 ? 2 : 0; j < count; ++j) {
      parts.push_back(pieces[below(pieces.size())]);
    }
    if (with_ipv4) {
      parts.push_back(ipv4[below(ipv4.size())]);
    }
    if (!parts.empty() && below(3) == 0) {
      parts[below(parts.size())] = spoilt[below(spoilt.size())];
    }
    const std::string host =
        join_ipv6(parts, compressed ? std::optional(below(parts.size() + 1)) : std::nullopt);
    cases.emplace_back("http://[" + host + "]/");
  }
  return cases;
}

TEST(ParseUrl, RandomIpv6HostsSerialiseAsTheReferenceImplementation) {
  const std::vector<Case> cases = random_ipv6_cases();
  expect_reference_hrefs(cases);
}

TEST(ParseUrl, GivesTheDefaultPortAndTheHostApart) {
  const std::optional<Url> url = parse_url("HTTPS://Exemple.FR/a");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->host, "exemple.fr");
  // No port was written, so the field stays empty; port_or_default then takes 443 from the scheme.
  // With an explicit 8080, as below, it returns that.
  EXPECT_EQ(url->port, std::nullopt);
  EXPECT_EQ(url->port_or_default(), 443);
  EXPECT_EQ(parse_url("http://h:8080/")->port_or_default(), 8080);
}

// The probe sends its authorization header on within one origin only.
TEST(ParseUrl, TwoUrlsHaveOneOriginWhenSchemeHostAndPortAgree) {
  const std::pair<const char *, bool> cases[] = {
      {"https://h:8443/autre?q", true}, {"HTTPS://H:8443/", true},
      {"http://h:8443/", false}, // the same server, in clear text
      {"https://g:8443/", false},       {"https://h/", false},
      {"https://h:443/", false},
  };
  const std::optional<Url> from = parse_url("https://h:8443/page");
  ASSERT_TRUE(from);
  for (const auto &[to, same] : cases) {
    EXPECT_EQ(parse_url(to)->has_same_origin(*from), same) << to;
  }
  EXPECT_TRUE(parse_url("http://h/")->has_same_origin(*parse_url("http://h:80/")));
}

TEST(ParseUrl, LongDestinationsStayLinear) {
  // 100 KB of path and of host: parsed in one pass, no failure of our own.
  const std::string path(100'000, 'a');
  const std::optional<Url> url = parse_url("http://exemple.fr/" + path);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href().size(), 18 + path.size());
  const std::optional<Url> long_host = parse_url("http://" + path + ".fr/");
  ASSERT_TRUE(long_host);
  // The first label is far longer than the 63 bytes DNS allows, yet the host must come back whole.
  EXPECT_EQ(long_host->host, path + ".fr");
}

} // namespace
} // namespace url
