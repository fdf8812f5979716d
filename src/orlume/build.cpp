#include "orlume/build.hpp"

#include "orlume/output_dir.hpp"

namespace orlume {

Outcome build_site(const std::filesystem::path & /*notes_root*/,
                   const std::filesystem::path &output_dir,
                   const std::filesystem::path & /*images_dir*/) {
  // Nothing is written into a folder that someone else could have planted.
  if (Outcome safe = check_output_dir(output_dir); !safe) {
    return safe;
  }
  // The rest of the site build arrives with the conversion and template
  // modules; until then `orlume blog` succeeds without writing anything.
  return {};
}

} // namespace orlume
