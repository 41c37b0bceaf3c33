// The records in which native commands answer and events carry their payloads. Each is written as a
// compact JSON object with all of its keys, in the order below; only the members that are optional here
// become null.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "files/scan_records.h"
#include "update/pending_marker.h"

namespace vy::commands {

using OrderedJson = nlohmann::ordered_json;

// An update that was installed but did not take effect.
using PendingUpdateMarker = update::PendingUpdateMarker;

struct DebugInfo {
  std::string version;
  std::string data_dir;
  std::string workspace;
  std::string exe_path;
  std::vector<std::string> legacy_installs;
  std::optional<PendingUpdateMarker> pending_update;
};

// The local node's address and keys, as the window globals carry them.
struct NodeServiceInfo {
  std::string http;
  std::string admin_key;
  std::string tenant_key;
};

// What a paste scan found.
using ScanEntry = files::ScanEntry;
using ScanResult = files::ScanResult;

struct UpdateInfo {
  std::string version;
  std::string notes;
};


inline OrderedJson to_json(const PendingUpdateMarker& m) {
  OrderedJson j;
  j["version"] = m.version;
  j["exe"] = m.exe;
  j["at"] = m.at;
  return j;
}

inline OrderedJson to_json(const DebugInfo& d) {
  OrderedJson j;
  j["version"] = d.version;
  j["dataDir"] = d.data_dir;
  j["workspace"] = d.workspace;
  j["exePath"] = d.exe_path;
  j["legacyInstalls"] = d.legacy_installs;
  j["pendingUpdate"] = d.pending_update ? to_json(*d.pending_update) : OrderedJson(nullptr);
  return j;
}

inline OrderedJson to_json(const NodeServiceInfo& n) {
  OrderedJson j;
  j["http"] = n.http;
  j["adminKey"] = n.admin_key;
  j["tenantKey"] = n.tenant_key;
  return j;
}

inline OrderedJson to_json(const ScanEntry& e) {
  OrderedJson j;
  j["path"] = e.path;
  j["abs"] = e.abs;
  j["size"] = e.size;
  return j;
}

inline OrderedJson to_json(const ScanResult& r) {
  OrderedJson files = OrderedJson::array();
  for (const auto& f : r.files) files.push_back(to_json(f));
  OrderedJson j;
  j["files"] = std::move(files);
  j["dirs"] = r.dirs;
  j["skipped"] = r.skipped;
  return j;
}

inline OrderedJson to_json(const UpdateInfo& u) {
  OrderedJson j;
  j["version"] = u.version;
  j["notes"] = u.notes;
  return j;
}


// Compact text; bytes that are not UTF-8 become U+FFFD rather than failing.
template <class Record>
std::string to_compact_text(const Record& record) {
  return to_json(record).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace vy::commands
