#include "types/tags.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdlib>

namespace orlume {

struct TagFinder::Compiled {
  pcre2_code *code = nullptr;
  pcre2_match_data *match = nullptr;
  ~Compiled() {
    pcre2_match_data_free(match);
    pcre2_code_free(code);
  }
};

TagFinder::TagFinder() : compiled_(std::make_unique<Compiled>()) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  compiled_->code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(TAG_PATTERN.data()), TAG_PATTERN.size(),
                    PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  if (compiled_->code == nullptr) {
    std::abort(); // a constant pattern: failing here is a bug of the program, not of a note
  }
  (void)pcre2_jit_compile(compiled_->code, PCRE2_JIT_COMPLETE); // the interpreter serves otherwise
  compiled_->match = pcre2_match_data_create_from_pattern(compiled_->code, nullptr);
}

TagFinder::~TagFinder() = default;

void TagFinder::find(std::string_view text, std::vector<std::string_view> &tags) const {
  const auto *subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  PCRE2_SIZE start = 0;
  while (start < text.size()) {
    // The text is checked UTF-8 already: no second check per match.
    const int found = pcre2_match(compiled_->code, subject, text.size(), start, PCRE2_NO_UTF_CHECK,
                                  compiled_->match, nullptr);
    if (found < 0) {
      return;
    }
    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(compiled_->match);
    tags.push_back(text.substr(ovector[0], ovector[1] - ovector[0]));
    start = ovector[1] > ovector[0] ? ovector[1] : ovector[0] + 1;
  }
}

} // namespace orlume
