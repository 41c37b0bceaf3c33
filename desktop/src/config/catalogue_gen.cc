#include "config/catalogue_gen.h"

#include "config/content_policy.h"

#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

namespace vy::config {
namespace fs = std::filesystem;
namespace {

Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return err("cannot open " + path.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return err("cannot read " + path.string());
  return bytes;
}

Result<std::string> compress(std::string_view bytes, int quality) {
  std::size_t capacity = BrotliEncoderMaxCompressedSize(bytes.size());
  if (capacity == 0) capacity = bytes.size() + 1024;  // only for inputs too large for the bound
  std::string out(capacity, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return err("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

struct Source {
  fs::path path;
  std::string key;
};

}  // namespace

Result<std::vector<PackedFile>> pack_web_folder(const fs::path& folder, int quality) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return err("not a folder: " + folder.string());

  std::vector<Source> sources;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    sources.push_back({it->path(), "/" + it->path().lexically_relative(folder).generic_string()});
  }
  if (ec) return err("cannot list " + folder.string() + ": " + ec.message());
  std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.key < b.key; });

  // Quality 11 is slow on the big scripts; spreading files over the cores keeps the build step short.
  std::vector<PackedFile> packed(sources.size());
  std::atomic<std::size_t> next{0};
  std::mutex failure_mu;
  std::optional<Error> failure;
  auto work = [&] {
    for (std::size_t i; (i = next++) < sources.size();) {
      auto bytes = read_file(sources[i].path);
      auto data = bytes ? compress(*bytes, quality) : Result<std::string>(err(bytes.error()));
      if (!data) {
        std::lock_guard lock(failure_mu);
        if (!failure) failure = err(sources[i].path.string() + ": " + data.error());
        continue;
      }
      packed[i] = {sources[i].key, std::move(*data), bytes->size(), page_script_hashes(sources[i].key, *bytes)};
    }
  };
  unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  std::vector<std::jthread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  pool.clear();  // joins
  if (failure) return *failure;
  return packed;
}

std::vector<std::string> page_script_hashes(std::string_view key, std::string_view text) {
  if (!key.ends_with(".html") && !key.ends_with(".htm")) return {};
  return inline_script_hashes(text);
}

std::vector<std::string> all_script_hashes(const std::vector<PackedFile>& files) {
  std::vector<std::string> out;
  for (const PackedFile& f : files)
    for (const auto& h : f.script_hashes)
      if (std::find(out.begin(), out.end(), h) == out.end()) out.push_back(h);
  return out;
}

std::vector<WebFile> as_web_files(const std::vector<PackedFile>& files) {
  std::vector<WebFile> out;
  out.reserve(files.size());
  for (const PackedFile& f : files) {
    out.push_back(
        {f.key, {reinterpret_cast<const std::uint8_t*>(f.brotli.data()), f.brotli.size()}, f.decoded_size});
  }
  return out;
}

void append_string_literal(std::string& out, std::string_view bytes) {
  // Three-digit octal escapes can never swallow the character after them, and a string literal compiles
  // far faster than a brace list of the same bytes.
  static constexpr std::size_t kBytesPerLine = 96;
  out += '"';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0 && i % kBytesPerLine == 0) out += "\"\n\"";
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      out += '\\';
      out += static_cast<char>('0' + ((c >> 6) & 7));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
    }
  }
  out += '"';
}

std::string render_catalogue_source(const std::vector<PackedFile>& files) {
  std::string out =
      "// Generated at build time from the built web app: every file as one Brotli stream. Do not edit.\n"
      "#include <iterator>\n\n"
      "#include \"config/catalogue.h\"\n\n"
      "namespace vy::config {\n"
      "namespace {\n\n";
  std::size_t total = 0;
  for (const PackedFile& f : files) total += f.brotli.size();
  out.reserve(total * 3 + 4096);

  // One array for all streams, so the generated file holds a single large object.
  out += "const unsigned char kData[" + std::to_string(total + 1) + "] =\n";
  std::string all;
  all.reserve(total);
  for (const PackedFile& f : files) all += f.brotli;
  append_string_literal(out, all);
  out += ";\n\n";

  out += "const WebFile kFiles[] = {\n";
  std::size_t offset = 0;
  for (const PackedFile& f : files) {
    out += "    {";
    append_string_literal(out, f.key);
    out += ", {kData + " + std::to_string(offset) + ", " + std::to_string(f.brotli.size()) + "}, " +
           std::to_string(f.decoded_size) + "},\n";
    offset += f.brotli.size();
  }
  if (files.empty()) out += "    {\"\", {}, 0},\n";  // an array may not be empty
  out += "};\n\n";

  // The pages' inline scripts, hashed when the program was built: the content policy allows these.
  out += "std::vector<std::string> script_hashes() {\n  return {\n";
  for (const auto& h : all_script_hashes(files)) {
    out += "      ";
    append_string_literal(out, h);
    out += ",\n";
  }
  out += "  };\n}\n\n}  // namespace\n\n";
  out +=
      "std::shared_ptr<const Catalogue> embedded_catalogue() {\n"
      "  static const std::shared_ptr<const Catalogue> catalogue = std::make_shared<const Catalogue>(\n";
  out += files.empty() ? "      std::vector<WebFile>{}, script_hashes());\n"
                       : "      std::vector<WebFile>(std::begin(kFiles), std::end(kFiles)), script_hashes());\n";
  out +=
      "  return catalogue;\n"
      "}\n\n"
      "}  // namespace vy::config\n";
  return out;
}

}  // namespace vy::config
