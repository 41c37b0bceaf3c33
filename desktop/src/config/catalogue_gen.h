// Build-time half of the embedded web files: packs a built web app folder into Brotli streams and renders
// the C++ source that carries them into the program (see tools/gen_catalogue.cc).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/catalogue.h"
#include "core/result.h"

namespace vy::config {

struct PackedFile {
  std::string key;     // "/" + the path relative to the folder, "/" between folders
  std::string brotli;  // one complete Brotli stream of the file's bytes
  std::size_t decoded_size = 0;
  std::vector<std::string> script_hashes;  // an HTML page's inline scripts (inline_script_hashes)
};

// The inline script hashes of a file's text when it is an HTML page, else none.
std::vector<std::string> page_script_hashes(std::string_view key, std::string_view text);

// Every packed page's inline script hashes, each once, in key order.
std::vector<std::string> all_script_hashes(const std::vector<PackedFile>& files);

// Every regular file below `folder`, compressed at `quality` (0-11), sorted by key. Files are compressed
// in parallel; fails with the first file that cannot be read or compressed.
Result<std::vector<PackedFile>> pack_web_folder(const std::filesystem::path& folder, int quality);

// Views onto packed files (which must outlive the result), as the catalogue holds them.
std::vector<WebFile> as_web_files(const std::vector<PackedFile>& files);

// The C++ source defining `embedded_catalogue()` over the packed files and their pages' script hashes.
std::string render_catalogue_source(const std::vector<PackedFile>& files);

// Appends `bytes` as the body of a C++ string literal, split into lines of adjacent literals.
void append_string_literal(std::string& out, std::string_view bytes);

}  // namespace vy::config
