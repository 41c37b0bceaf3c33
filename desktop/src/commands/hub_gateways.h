// The gateways of the Hub the pages signed in to. The pages reach a remote device through the Hub's gateway,
// whose address the Hub names in its credentials and which may live on another host than the Hub. The
// pages' content policy is fixed for a page's life, so a page that meets a gateway its policy does not
// admit has it recorded here (admit_hub_gateway) and loads again; the record is kept in the state folder
// (hub-gateways.json), so the next start admits it at once.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/states.h"
#include "core/result.h"
#include "os/env.h"

namespace vy::commands {

// At most this many gateways are kept for the Hub; a further one replaces the oldest.
inline constexpr std::size_t kMaxHubGateways = 8;

// state_dir/hub-gateways.json.
std::filesystem::path hub_gateways_file(const os::Env& env = os::system_env());

// What the file holds: its Hub and gateways, each checked again (a hand-edited or broken file gives nothing).
void load_hub_gateways(app::HubGatewayState& state, const std::filesystem::path& file);

// admit_hub_gateway {hub, url}: `url` is a gateway the signed-in Hub `hub` named (a WebSocket URL). Its
// origin is recorded for that Hub (a record of another Hub is replaced, and the file rewritten). Answers
// true when the calling window's page must load again to reach it, false when its policy admits it already.
// Refused: a Hub that is no http(s) address, a gateway that is no ws(s) address, or a plain (unencrypted)
// one on another machine than this one.
Result<bool> admit_hub_gateway(app::HubGatewayState& state, const std::string& window, const std::string& hub,
                               const std::string& url, const std::filesystem::path& file);

}  // namespace vy::commands
