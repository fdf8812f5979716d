// orlume checkhealth's output over real notes, with a stand-in probe.
#include "orlume/checkhealth.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.hpp"

namespace orlume {
namespace {

namespace fs = std::filesystem;
using orlume::testing::TempDir;
using orlume::testing::write_file;

// What a check printed, through a memory stream.
class Output {
public:
  // The two default initialisers must run before open_memstream takes these addresses, and members
  // are initialised in declaration order, so stream_ stays declared last. Declared first, it would
  // have its results overwritten with null and zero.
  Output() : stream_(::open_memstream(&data_, &size_)) {}
  ~Output() {
    (void)std::fclose(stream_);
    // The buffer goes after the stream is closed, because fclose still flushes into it and may
    // move it.
    std::free(data_); // NOLINT(cppcoreguidelines-no-malloc): open_memstream's buffer
  }
  // A copy would close the same stream and free the same buffer twice, and the stream would keep
  // writing to the addresses of the first object.
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;

  [[nodiscard]] std::FILE *stream() const { return stream_; }
  [[nodiscard]] std::string text() const {
    (void)std::fflush(stream_);
    // data_ and size_ are brought up to date by the flush just above; without it they would miss
    // what is still buffered. The stream stays open, so the text can be read several times as it
    // grows.
    return {data_, size_};
  }

private:
  char *data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE *stream_;
};

constexpr std::string_view SEPARATOR =
    "\n=============================================================\n\n";

// Four links hold three distinct targets, so the counter runs to 3. The targets come in byte
// order, "#ancre" before the "https" ones, and not in the order of the note. A 200 leaves its
// counter without a line, as at 3/3.
TEST(CheckHealth, PrintsTheSeparatorTheCounterAndTheBrokenLinks) {
  const TempDir dir;
  write_file(dir.path() / "Note.md", "[a](https://ok.test/) [b](https://absent.test/) [c](#ancre) "
                                     "[d](https://ok.test/)\n");
  const std::map<std::string, obsidian::ProbeOutcome> answers = {
      {"https://ok.test/", 200},
      {"https://absent.test/", 404},
      {"#ancre", tl::unexpected(std::string("builder error"))},
  };
  std::vector<std::string> probed;
  Output out;
  const auto probe = [&](std::string_view url) {
    // The counter is on screen while the probe runs.
    EXPECT_TRUE(out.text().ends_with("/3")) << out.text();
    probed.emplace_back(url);
    // at() throws for a target outside the table, so an unforeseen probe fails the test.
    return answers.at(std::string(url));
  };
  ASSERT_TRUE(check_health(dir.path(), probe, out.stream()));
  EXPECT_EQ(out.text(), std::string(SEPARATOR) + "\r1/3link Note.md #ancre : ERROR builder error\n"
                                                 "\r2/3link Note.md https://absent.test/ : 404\n"
                                                 "\r3/3");
  EXPECT_EQ(probed.size(), 3U);
}

// A missing folder counts as success, just like an empty one, and no counter such as 0/0 is
// printed.
TEST(CheckHealth, AnEmptyOrMissingFolderGivesTheSeparatorAlone) {
  const TempDir dir;
  const auto never = [](std::string_view) -> obsidian::ProbeOutcome {
    ADD_FAILURE() << "nothing to probe";
    return 200;
  };
  for (const fs::path &root : {dir.path(), dir.path() / "absent"}) {
    Output out;
    ASSERT_TRUE(check_health(root, never, out.stream()));
    EXPECT_EQ(out.text(), SEPARATOR);
  }
}

TEST(CheckHealth, ANoteThatIsNotUtf8FailsBeforeAnyOutput) {
  const TempDir dir;
  write_file(dir.path() / "Bon.md", "[a](https://ok.test/)\n");
  // The byte FF occurs nowhere in valid UTF-8. Bon.md is sound and holds a link, so printing note
  // by note could show here as output before the failure.
  write_file(dir.path() / "Mauvais.md", "[a](https://ok.test/) \xFF\n");
  Output out;
  const auto result = check_health(
      dir.path(), [](std::string_view) -> obsidian::ProbeOutcome { return 200; }, out.stream());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "stream did not contain valid UTF-8");
  EXPECT_EQ(out.text(), "");
}

} // namespace
} // namespace orlume
