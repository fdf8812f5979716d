/*
 * Gathers the values fixed in build_settings into one Settings, then hands them to orlume::run
 * with the arguments and the standard streams; what run returns becomes the exit status.
 */
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "orlume/app.hpp"
#include "orlume/build_settings.hpp"

int main(int argc, char **argv) {
  namespace build = orlume::build_settings;
  const orlume::Settings settings{
      .version = build::PROGRAM_VERSION,
      .blog_dir = std::string(build::BLOG_DIR),
      .images_dir = std::string(build::IMAGES_DIR),
      .output_dir = std::string(build::OUTPUT_DIR),
      .push_destination = std::string(build::PUSH_DESTINATION),
      .site_url = std::string(build::SITE_URL),
      .site_owner = std::string(build::SITE_OWNER),
      .authorization_value = std::string(build::AUTHORIZATION_VALUE),
      .probe_timeout = std::chrono::seconds(build::PROBE_TIMEOUT_S),
      .serve_port = static_cast<std::uint16_t>(build::SERVE_PORT),
  };
  // Skips the program name, but stays an empty range when argc is 0. The views point into argv,
  // which lasts as long as the program.
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return orlume::run(args, settings, stdout, stderr);
}
