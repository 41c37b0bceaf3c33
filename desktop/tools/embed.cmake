# Build step: writes a C++ source defining `const std::span<const std::uint8_t> <SYMBOL>` over the bytes
# of INPUT, in namespace vy::config.
#   cmake -DINPUT=<file> -DOUTPUT=<.cc> -DSYMBOL=<name> -P tools/embed.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# 32 bytes per line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n    " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// Generated at build time from ${name}. Do not edit.\n"
  "#include <cstdint>\n#include <span>\n\n"
  "namespace vy::config {\n\n"
  "namespace {\n"
  "const std::uint8_t kBytes[${size} + 1] = {\n    ${bytes}0};\n"
  "}  // namespace\n\n"
  "extern const std::span<const std::uint8_t> ${SYMBOL};\n"
  "const std::span<const std::uint8_t> ${SYMBOL}(kBytes, ${size});\n\n"
  "}  // namespace vy::config\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
