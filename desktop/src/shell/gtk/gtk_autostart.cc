#include "shell/gtk/platform.h"

namespace vy::shell::gtk {
namespace {

class NoAutostart final : public Autostart {
 public:
  Result<bool> is_enabled() override { return err("autostart not available"); }
  Result<void> enable() override { return err("autostart not available"); }
  Result<void> disable() override { return err("autostart not available"); }
};

}  // namespace

std::unique_ptr<Autostart> make_autostart(const std::string&, const std::string&) {
  return std::make_unique<NoAutostart>();
}

}  // namespace vy::shell::gtk
