// The app scheme's file server: every page of a window, its scripts and styles, and the previewed pages,
// answered from memory with the window's content policy.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "config/app_context.h"
#include "config/warm_files.h"
#include "shell/preview_store.h"

namespace vy::shell::gtk {

// What the scheme's file server answers from: the app's files and the previewed pages.
struct SchemeSources {
  std::shared_ptr<const config::AppContext> context;
  PreviewStore previews;
  std::unique_ptr<config::WarmFiles> warm;
};

// The handler of the app scheme; `sources` is the SchemeSources it answers from.
void serve_scheme(WebKitURISchemeRequest* request, gpointer sources);
// Answers `request` with an error that says `why`.
void fail_request(WebKitURISchemeRequest* request, const std::string& why);

}  // namespace vy::shell::gtk
