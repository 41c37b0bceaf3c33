/*
 * Finds the node's home folder and reads and writes the small files kept there and in its data
 * folder. An absent, malformed or wrongly typed file gives nothing, or the defaults, without a
 * reason; only writing the definition and making a key report an error. What
 * write_service_definition stores, read_service_definition reads back, filling gaps from the node
 * home. Nothing is cached, so a later call sees what the node has written since.
 */
#include "node/node_files.h"

#include <array>
#include <nlohmann/json.hpp>

#include "app/atomic_write.h"
#include "node/text.h"
#include "os/platform.h"
#include "os/random.h"

namespace vy::node {
namespace fs = std::filesystem;
namespace {

std::optional<nlohmann::json> read_json(const fs::path& path) {
  std::string text;
  if (!read_file(path, text)) return std::nullopt;
  auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error gives a discarded value instead of a throw. Callers
  // therefore see a malformed file just like an unreadable one.
  if (json.is_discarded()) return std::nullopt;
  return json;
}

std::optional<std::string> api_key_of(const fs::path& path) {
  auto json = read_json(path);
  if (!json || !json->is_object()) return std::nullopt;
  auto it = json->find("apiKey");
  // The type is tested before get_ref, which throws on a mismatch. The key is returned untrimmed,
  // so " k " keeps its blanks.
  if (it == json->end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

fs::path default_node_home(const os::Env& env) {
  if (auto appdata = env.get("APPDATA")) return text_path(*appdata) / "vyagent";
  if (auto profile = env.get("USERPROFILE")) return text_path(*profile) / "AppData" / "Roaming" / "vyagent";
  // Windows always has one of the two above; HOME there is a shell's, not where programs keep data.
  if (!os::kWindowsPaths) {
    if (auto home = env.get("HOME")) return text_path(*home) / ".config" / "vyagent";
  }
  return fs::path(".") / "vyagent";
}

std::string service_definition_json(const NodeServiceState& state) {
  nlohmann::ordered_json json;
  // ordered_json keeps insertion order, so the order of these assignments is the order in the
  // file.
  json["dataDir"] = path_text(state.data_dir);
  json["log"] = path_text(state.log);
  json["port"] = state.port;
  // Indent -1 gives one line without spaces. The replace handler writes U+FFFD for bytes that are
  // not UTF-8, where the default one would throw.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

NodeServiceState read_service_definition(const fs::path& node_home) {
  NodeServiceState state;
  // Set before the file is read, so the caller knows where the definition belongs even when there
  // is none yet.
  state.definition = node_home / "runtime" / "service.json";
  state.data_dir = node_home;
  state.log = node_home / "node.log";
  state.port = 8787;
  auto json = read_json(state.definition);
  if (!json || !json->is_object()) return state;
  if (auto it = json->find("port"); it != json->end()) {
    // The parser stores non-negative integers as unsigned and negative ones as signed, so -1 fails
    // the sign test below and 8790.5, a float, matches neither branch; both leave 8787. Larger
    // numbers keep their low 16 bits: 65537 becomes 1.
    if (it->is_number_unsigned())
      state.port = static_cast<uint16_t>(it->get<uint64_t>() & 0xFFFF);
    else if (it->is_number_integer() && it->get<int64_t>() >= 0)
      state.port = static_cast<uint16_t>(it->get<int64_t>() & 0xFFFF);
  }
  if (auto it = json->find("dataDir"); it != json->end() && it->is_string())
    state.data_dir = text_path(it->get_ref<const std::string&>());
  if (auto it = json->find("log"); it != json->end() && it->is_string())
    state.log = text_path(it->get_ref<const std::string&>());
  return state;
}

Result<void> write_service_definition(const NodeServiceState& state) {
  std::error_code ec;
  fs::path folder = state.definition.parent_path();
  // create_directories returns false for a folder that already exists, so its result is dropped
  // and ec alone decides. A bare file name has no parent to create.
  if (!folder.empty() && (fs::create_directories(folder, ec), ec))
    return err("create " + quoted(folder) + ": " + ec.message());
  if (auto written = app::write_file_atomically(state.definition, service_definition_json(state)); !written)
    return err("write " + quoted(state.definition) + ": " + written.error());
  return {};
}

std::optional<std::string> read_admin_key(const fs::path& data_dir) { return api_key_of(data_dir / "admin.json"); }

std::optional<std::string> read_tenant_api_key(const fs::path& data_dir) {
  std::error_code ec;
  // A missing tenants folder sets ec, and the loop is then skipped. An error while advancing ends
  // the search the same way.
  fs::directory_iterator it(data_dir / "tenants", ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (auto key = api_key_of(it->path() / "config.json")) return key;
  }
  return std::nullopt;
}

std::optional<std::string> read_tenant_key_file(const fs::path& runtime_dir) {
  std::string text;
  if (!read_file(runtime_dir / "tenant.key", text)) return std::nullopt;
  auto key = trim(text);
  if (key.empty()) return std::nullopt;
  return std::string(key);
}

std::optional<uint16_t> read_server_port(const fs::path& data_dir) {
  std::string text;
  if (!read_file(data_dir / "server-port", text)) return std::nullopt;
  uint32_t value = 0;
  int digits = 0;
  for (char c : text) {
    // Other characters are skipped rather than ending the number, so "port: 80 90" reads as 8090.
    if (c < '0' || c > '9') continue;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Five digits are at most 99999, so value cannot overflow before the range check: "1234567"
    // gives 12345, and "70000" is refused below.
    if (++digits == 5) break;
  }
  if (digits == 0 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

std::optional<std::string> admin_key_from_env(const os::Env& env) {
  auto key = env.get("ADMIN_API_KEY");
  if (!key || key->empty()) return std::nullopt;
  return key;
}

Result<std::string> generate_node_key() {
  // The kernel's random source: std::random_device may be a CPU instruction, or even a fixed sequence on
  // some platforms, which a secret must not depend on.
  std::array<uint8_t, 32> bytes;
  if (auto filled = os::fill_random(bytes); !filled) return err("cannot generate a node key: " + filled.error());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (int uuid = 0; uuid < 2; ++uuid) {
    // Points into bytes, so the two stamps below change the array before it is printed. Each half
    // keeps 122 random bits.
    uint8_t* b = bytes.data() + 16 * uuid;
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    for (int i = 0; i < 16; ++i) {
      // High half of the byte first, so 0x4B prints as "4b".
      key += kHex[b[i] >> 4];
      key += kHex[b[i] & 0x0F];
    }
  }
  return key;
}

}  // namespace vy::node
