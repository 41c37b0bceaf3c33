// The shell on GTK: opens the display, sets up the web engine's context with the app scheme and its file
// server, claims the single-instance slot, and runs the app.
#include "shell/gtk/gtk_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_main_thread.h"
#include "shell/gtk/gtk_scheme.h"
#include "shell/gtk/platform.h"
#include "shell/navigation.h"

namespace vy::shell::gtk {

bool is_app_url(std::string_view url) { return url_has_origin(url, kAppOrigin); }

namespace {

class GtkShellImpl final : public Shell {
 public:
  explicit GtkShellImpl(GtkShellOptions options) : options_(std::move(options)) {}

  Result<void> build(Builder builder, std::shared_ptr<const config::AppContext> context) override {
    // The claim needs no display: a second launch hands itself over without starting the toolkit, and the
    // first one starts what it waits for longest before the toolkit and the engine start.
    context_ = std::move(context);
    for (auto& plugin : builder.plugins) {
      if (plugin.kind != PluginKind::SingleInstance) continue;
      auto on_second = plugin.on_second_instance;
      bool first = claim_single_instance(context_->identifier, [this, on_second](const std::vector<std::string>& args,
                                                                                  const std::string& cwd) {
        if (on_second && app_) post([this, on_second, args, cwd] { on_second(*app_, args, cwd); });
      });
      if (!first) {
        secondary_ = true;
        return {};
      }
    }
    if (builder.first_instance) builder.first_instance(GtkAppImpl::executable_dir());
    // Positions of undecorated windows are only readable and settable under X11.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) return err("cannot open the display");
    WebKitWebsiteDataManager* data = nullptr;
    if (!options_.web_data_dir.empty()) {
      auto base = options_.web_data_dir.string();
      auto cache = (options_.web_data_dir / "cache").string();
      data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                             cache.c_str(), nullptr);
    }
    web_context_ = data ? webkit_web_context_new_with_website_data_manager(data) : webkit_web_context_new();
    if (data) g_object_unref(data);
    WebKitSecurityManager* sec = webkit_web_context_get_security_manager(web_context_);
    // Both are needed: a scheme that is not secure and CORS-enabled cannot load module scripts.
    webkit_security_manager_register_uri_scheme_as_secure(sec, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kScheme);
    sources_ = std::make_unique<SchemeSources>();
    sources_->context = context_;
    sources_->warm = std::make_unique<config::WarmFiles>(context_->web_files);
    webkit_web_context_register_uri_scheme(web_context_, kScheme, serve_scheme, sources_.get(), nullptr);
    app_ = std::make_unique<GtkAppImpl>(context_, std::move(builder), web_context_, sources_->previews,
                                        *sources_->warm);
    return {};
  }

  // A second instance has handed its launch to the first one and ends at once.
  int run(RunEventHandler on_run_event) override { return secondary_ ? 0 : app_->run(std::move(on_run_event)); }

 private:
  GtkShellOptions options_;
  std::shared_ptr<const config::AppContext> context_;
  WebKitWebContext* web_context_ = nullptr;
  std::unique_ptr<SchemeSources> sources_;  // before app_, which keeps a reference into it
  std::unique_ptr<GtkAppImpl> app_;
  bool secondary_ = false;
};

}  // namespace

std::unique_ptr<Shell> make_gtk_shell(GtkShellOptions options) {
  return std::make_unique<GtkShellImpl>(std::move(options));
}

}  // namespace vy::shell::gtk
