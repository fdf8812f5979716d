// orlume serve: the site built as blog builds it, served on this machine,
// built again after every change of the notes and reloaded in the browser.
#pragma once

#include <cstdio>

#include "core/error.hpp"
#include "orlume/app.hpp"

namespace orlume {

// Builds the site as `orlume blog` does (the same lines, the same files),
// serves the output folder on 127.0.0.1 at `settings.serve_port` and builds
// again after each change of the blog folder, until SIGINT or SIGTERM. A
// failed build is reported as blog reports it, and serving goes on. After
// each build, the links of the notes that lead nowhere are listed on `out`.
[[nodiscard]] Outcome serve_site(const Settings &settings, std::FILE *out, std::FILE *err);

} // namespace orlume
