// Reading a page call's arguments, and the texts with which a call fails before its body runs. The texts
// are what the pages have always received, so the web side can match them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace vy::commands {

// "Command {name} not found".
std::string not_found_text(std::string_view name);

// "invalid args `{key}` for command `{command}`: {reason}".
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason);

// "command {command} missing required key {key}".
std::string missing_key_reason(std::string_view command, std::string_view key);

// "invalid type: {what was found}, expected {expected}", in the JSON reader's words: `string "x"`,
// integer `5`, floating point `1.5`, boolean `true`, null, sequence, map.
std::string invalid_type_reason(const shell::Json& found, std::string_view expected);

// "state not managed for field `{field}` on command `{command}`. You must call `.manage()` before using
// this command".
std::string not_managed_text(std::string_view field, std::string_view command);

// Page arguments by exact key. A missing key or a value of another JSON type fails with the whole
// invalid-args text. Arguments that are not an object have no keys.
Result<bool> read_bool(const shell::Json& args, std::string_view command, std::string_view key);
Result<std::string> read_string(const shell::Json& args, std::string_view command, std::string_view key);
Result<std::vector<std::string>> read_string_list(const shell::Json& args, std::string_view command,
                                                  std::string_view key);
// Any JSON value, passed on unchanged; a missing key and null both count as absent.
std::optional<shell::Json> read_optional_json(const shell::Json& args, std::string_view key);

// A managed state the setup hook registered, or the not-managed text.
template <class State>
Result<std::shared_ptr<State>> read_state(shell::App& app, std::string_view field, std::string_view command) {
  auto state = app.states().get<State>();
  if (!state) return err(not_managed_text(field, command));
  return state;
}

}  // namespace vy::commands
