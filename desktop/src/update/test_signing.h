// Real minisign signatures for the updater's tests and benchmark, made with the `minisign` tool in a
// test folder: a fresh unencrypted key pair, and signatures of byte strings in the manifest's form (the
// Base64 of the whole .minisig file). Test code only.
#pragma once

#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vy::update::testing {

inline std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_text_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// Single quotes for the shell; the test folders hold no quote, but a path is never trusted blindly.
inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class MinisignKey {
 public:
  // Generates a key pair named `name` in `dir`.
  MinisignKey(const std::filesystem::path& dir, const std::string& name) : dir_(dir) {
    pub_ = dir / (name + ".pub");
    key_ = dir / (name + ".key");
    if (!run("minisign -G -W -f -p " + shell_quote(pub_.string()) + " -s " + shell_quote(key_.string())))
      throw std::runtime_error("minisign -G failed (is minisign installed?)");
  }

  const std::filesystem::path& pub_file() const { return pub_; }
  // The configured form: Base64 of the whole public key file.
  std::string pubkey_base64() const { return base64(read_text_file(pub_)); }

  // Signs the file `path`; `legacy` makes the old non-prehashed kind. Answers the .minisig text.
  std::string sign_file(const std::filesystem::path& path, bool legacy = false,
                        const std::string& trusted_comment = "") const {
    auto sig = path;
    sig += ".minisig";
    std::string cmd = "minisign -S -s " + shell_quote(key_.string()) + " -m " + shell_quote(path.string()) +
                      " -x " + shell_quote(sig.string());
    if (legacy) cmd += " -l";
    if (!trusted_comment.empty()) cmd += " -t " + shell_quote(trusted_comment);
    if (!run(cmd)) throw std::runtime_error("minisign -S failed");
    return read_text_file(sig);
  }

  // Signs `bytes` (through a file in the key's folder); answers the manifest form of the signature.
  std::string sign(const std::string& bytes, bool legacy = false, const std::string& trusted_comment = "") const {
    auto file = dir_ / ("signed-" + std::to_string(counter_++));
    write_text_file(file, bytes);
    return base64(sign_file(file, legacy, trusted_comment));
  }

 private:
  std::filesystem::path dir_, pub_, key_;
  mutable int counter_ = 0;
};

}  // namespace vy::update::testing
