#include "orlume/build.hpp"

namespace orlume {

Outcome build_site(const std::filesystem::path & /*notes_root*/,
                   const std::filesystem::path & /*output_dir*/,
                   const std::filesystem::path & /*images_dir*/) {
  // The site build arrives with the vault, conversion and template modules;
  // until then `orlume blog` succeeds without writing anything.
  return {};
}

} // namespace orlume
