// Build step: packs the built web app into the C++ source of the embedded catalogue.
//   gen_catalogue <web app folder> <output .cc> <stamp file> [quality]
// The output is rewritten only when its text changes, so touching a web file without changing it does
// not recompile the catalogue; the stamp is touched on every run to tell the build the step is done.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "config/catalogue_gen.h"

namespace {

bool same_content(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return old == text;
}

bool write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: %s <web app folder> <output .cc> <stamp file> [quality 0-11]\n", argv[0]);
    return 2;
  }
  int quality = argc == 5 ? std::atoi(argv[4]) : 11;
  if (quality < 0 || quality > 11) {
    std::fprintf(stderr, "gen_catalogue: quality must be 0 to 11\n");
    return 2;
  }
  auto packed = vy::config::pack_web_folder(argv[1], quality);
  if (!packed) {
    std::fprintf(stderr, "gen_catalogue: %s\n", packed.error().c_str());
    return 1;
  }
  std::string source = vy::config::render_catalogue_source(*packed);
  if (!same_content(argv[2], source) && !write(argv[2], source)) {
    std::fprintf(stderr, "gen_catalogue: cannot write %s\n", argv[2]);
    return 1;
  }
  if (!write(argv[3], std::to_string(packed->size()) + " files\n")) {
    std::fprintf(stderr, "gen_catalogue: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
