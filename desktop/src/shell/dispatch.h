// Routes one page call. Built-in commands ("plugin:<area>|<command>") belong to the shell: they are checked
// against the permission set and carried out here. Every other name goes to the application's command
// handler unchecked, which answers through the responder.
#pragma once

#include "shell/shell.h"

namespace vy::shell {

inline constexpr std::string_view kBuiltinPrefix = "plugin:";

void dispatch_call(App& app, const InvokeHandler& handler, const CommandCall& call, Responder respond);

}  // namespace vy::shell
