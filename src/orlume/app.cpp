#include "orlume/app.hpp"

#include <cerrno>
#include <new>

#include "core/error.hpp"
#include "orlume/build.hpp"
#include "orlume/checkhealth.hpp"
#include "orlume/cli.hpp"
#include "orlume/push.hpp"
#include "orlume/serve.hpp"

namespace orlume {
namespace {

constexpr std::string_view OUT_OF_MEMORY_REPORT = "Error: out of memory\n";

// Help and reports: nothing more can be done when they cannot be written.
void write_text(std::FILE *stream, std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), stream);
  (void)std::fflush(stream);
}

Outcome print_version(std::string_view version, std::FILE *out) {
  const std::string line = std::string(PROGRAM_NAME) + " version " + std::string(version) + "\n";
  errno = 0;
  const bool written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
  // A version that could not be shown is no success.
  if (std::fflush(out) != 0 || !written) {
    return tl::unexpected(IoError::from_errno(errno != 0 ? errno : EIO));
  }
  return {};
}

Outcome run_subcommand(Subcommand subcommand, const Settings &settings, std::FILE *out,
                       std::FILE *err) {
  switch (subcommand) {
  case Subcommand::Blog:
    return build_site(settings.blog_dir, settings.output_dir, settings.images_dir,
                      settings.site_owner, settings.site_url, out, err);
  case Subcommand::Push:
    return push_site(settings.output_dir, settings.push_destination, out, err);
  case Subcommand::CheckHealth:
    return check_health(
        settings.blog_dir,
        obsidian::ProbeSettings{settings.authorization_value, settings.probe_timeout}, out);
  case Subcommand::Version:
    return print_version(settings.version, out);
  case Subcommand::Serve:
    return serve_site(settings, out, err);
  }
  return {};
}

} // namespace

int run(std::span<const std::string_view> args, const Settings &settings, std::FILE *out,
        std::FILE *err) {
  try {
    const CommandLine command_line = parse_command_line(args);
    if (const auto *early = std::get_if<EarlyExit>(&command_line)) {
      write_text(early->stream == EarlyExit::Stream::Out ? out : err, early->text);
      return early->status;
    }
    const Outcome outcome = run_subcommand(std::get<Subcommand>(command_line), settings, out, err);
    (void)std::fflush(out); // progress only: a command's success does not hang on it
    if (!outcome) {
      // Written whether or not standard error is open: the status says it all.
      write_text(err, format_report(outcome.error()));
      return 1;
    }
    return 0;
  } catch (const std::bad_alloc &) {
    // A report like any other, from a text that needs no memory to build.
    (void)std::fflush(out);
    write_text(err, OUT_OF_MEMORY_REPORT);
    return 1;
  }
}

} // namespace orlume
