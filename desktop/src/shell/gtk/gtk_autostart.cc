#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "os/process_info.h"
#include "shell/gtk/platform.h"

namespace vy::shell::gtk {
namespace {

namespace fs = std::filesystem;

// The general escapes of a desktop entry's string values.
std::string escape_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

Result<fs::path> autostart_folder() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return fs::path(xdg) / "autostart";
  const char* home = std::getenv("HOME");
  if (!home || !*home) return err("HOME is not set");
  return fs::path(home) / ".config" / "autostart";
}

// The per-user XDG autostart entry: the desktop session starts what it names at login.
class XdgAutostart final : public Autostart {
 public:
  XdgAutostart(std::string identifier, std::string name) : identifier_(std::move(identifier)), name_(std::move(name)) {}

  Result<bool> is_enabled() override {
    auto file = entry_file();
    if (!file) return err(file.error());
    std::error_code ec;
    return fs::is_regular_file(*file, ec);
  }

  Result<void> enable() override {
    auto file = entry_file();
    if (!file) return err(file.error());
    auto exe = os::current_exe();
    if (!exe) return err("cannot tell the path of the running executable");
    std::string text = "[Desktop Entry]\nType=Application\nName=" + escape_value(name_) +
                       "\nExec=" + desktop_entry_exec_argument(exe->string()) +
                       "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    std::error_code ec;
    fs::create_directories(file->parent_path(), ec);
    if (ec) return err("create " + file->parent_path().string() + ": " + ec.message());
    // Written beside and renamed, so that a session starting meanwhile never reads half an entry.
    fs::path temp = *file;
    temp += ".tmp";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out << text;
      if (!out) {
        fs::remove(temp, ec);
        return err("write " + temp.string() + " failed");
      }
    }
    fs::rename(temp, *file, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      return err("rename " + temp.string() + ": " + ec.message());
    }
    return {};
  }

  Result<void> disable() override {
    auto file = entry_file();
    if (!file) return err(file.error());
    std::error_code ec;
    fs::remove(*file, ec);
    if (ec) return err("remove " + file->string() + ": " + ec.message());
    return {};
  }

 private:
  Result<fs::path> entry_file() {
    auto folder = autostart_folder();
    if (!folder) return err(folder.error());
    return *folder / (identifier_ + ".desktop");
  }

  std::string identifier_, name_;
};

}  // namespace

std::string desktop_entry_exec_argument(std::string_view argument) {
  // Quoted whole, with the characters that stay special inside quotes escaped; "%" would start a field
  // code. The value's own escapes apply on top, so a backslash ends up as four.
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  quoted += '"';
  return escape_value(quoted);
}

std::unique_ptr<Autostart> make_autostart(const std::string& identifier, const std::string& name) {
  return std::make_unique<XdgAutostart>(identifier, name);
}

}  // namespace vy::shell::gtk
