/*
 * Downloads the release manifest into memory and has read_release_manifest judge it against the
 * running version and this platform's key. The constructor settles the endpoint once; check() then
 * uses a fresh reader per call, so no download state carries over.
 */
#include "update/updater.h"

namespace vy::update {
namespace {

constexpr size_t kMaxManifestBytes = 1 << 20;

class ManifestReader final : public HttpSink {
 public:
  bool on_head(const HttpHead& head) override {
    status = head.status;
    return status >= 200 && status <= 299;
  }
  bool on_body(std::span<const std::uint8_t> chunk) override {
    // Tested before appending, so body never exceeds the cap: exactly 1048576 bytes pass, one more
    // is refused.
    if (body.size() + chunk.size() > kMaxManifestBytes) {
      too_large = true;
      return false;
    }
    body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return true;
  }
  long status = 0;
  bool too_large = false;
  std::string body;
};

}  // namespace

std::string user_agent(const std::string& app_version) { return "VYAgent-Desktop/" + app_version; }

ManifestUpdater::ManifestUpdater(const nlohmann::ordered_json& config, std::string running_version, HttpOptions http,
                                 InstallFn install)
    : running_version_(std::move(running_version)), http_(std::move(http)), install_(std::move(install)) {
  // A missing or mistyped level leaves endpoint_ unset instead of failing construction; check()
  // then reports it.
  auto plugins = config.find("plugins");
  if (plugins == config.end() || !plugins->is_object()) return;
  auto updater = plugins->find("updater");
  if (updater == plugins->end() || !updater->is_object()) return;
  auto endpoints = updater->find("endpoints");
  if (endpoints == updater->end() || !endpoints->is_array() || endpoints->empty()) return;
  if ((*endpoints)[0].is_string()) endpoint_ = (*endpoints)[0].get<std::string>();
}

Result<CheckAnswer> ManifestUpdater::check() {
  if (!endpoint_) return err("更新配置缺少发布地址（plugins.updater.endpoints）");
  ManifestReader reader;
  HttpOutcome http = http_get(*endpoint_, {}, http_, reader);
  // The reader's own findings come before http.error, so a refused size or status gets its
  // specific text. Status 0 means no head arrived, which leaves the explanation to http.error.
  if (reader.too_large) return err("检查更新失败：the release manifest is larger than 1 MiB");
  if (reader.status && (reader.status < 200 || reader.status > 299))
    return err("检查更新失败：HTTP " + status_text(reader.status));
  if (http.error) return err("检查更新失败：" + *http.error);
  return read_release_manifest(reader.body, running_version_, {platform_key()});
}

}  // namespace vy::update
