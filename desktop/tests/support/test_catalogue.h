// In-memory web apps for the tests and benchmarks that run the real shell: pages given as text, packed into
// Brotli streams as the program's own catalogue holds them.
#pragma once

#include <brotli/encode.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/catalogue.h"
#include "config/catalogue_gen.h"

namespace vy::test_support {

// Owns the streams a catalogue from it points into: it must outlive every catalogue it hands out.
class TestCatalogue {
 public:
  // `key` as the catalogue names a file: "/" + its path in the web app ("/index.html").
  TestCatalogue& add(std::string key, std::string_view text) {
    std::string packed(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
    std::size_t size = packed.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                          reinterpret_cast<std::uint8_t*>(packed.data()));
    packed.resize(size);
    auto hashes = config::page_script_hashes(key, text);
    files_.push_back({std::move(key), std::move(packed), text.size(), std::move(hashes)});
    return *this;
  }

  // Call it once every file is in: a later add() may move the files the catalogue points into.
  std::shared_ptr<const config::Catalogue> catalogue() const {
    return std::make_shared<config::Catalogue>(config::as_web_files(files_), config::all_script_hashes(files_));
  }

 private:
  std::vector<config::PackedFile> files_;
};

}  // namespace vy::test_support
