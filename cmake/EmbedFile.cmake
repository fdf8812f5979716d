# Turns one file into a C++ source that defines its bytes, since g++ 12 has
# no #embed. Run as: cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -P EmbedFile.cmake
# The source defines `const unsigned char SYMBOL[]` and `SYMBOL_SIZE` in
# namespace orlume::embedded.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Lines of 24 bytes keep the generated file readable in an editor.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" bytes "${bytes}")
if(size EQUAL 0)
  set(bytes "0x00,")
endif()
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; do not edit.
#include <cstddef>

namespace orlume::embedded {

extern const unsigned char ${SYMBOL}[];
extern const std::size_t ${SYMBOL}_SIZE;
const unsigned char ${SYMBOL}[] = {
${bytes}
};
const std::size_t ${SYMBOL}_SIZE = ${size};

} // namespace orlume::embedded
")
# Only a changed file is replaced, so that an unchanged asset costs no rebuild.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
