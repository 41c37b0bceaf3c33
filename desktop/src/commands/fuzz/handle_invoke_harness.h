// Turns arbitrary bytes into one page call of the command table on the fake shell and checks what every
// answer must satisfy. Shared by the libFuzzer target and the deterministic random-input test. File work
// stays inside a temporary sandbox: pasted paths are re-rooted there, dialogs answer paths there, and the
// state folder and home point there. Test code only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "commands/args.h"
#include "commands/command_fixture_for_tests.h"
#include "commands/command_names.h"
#include "shell/dispatch.h"

namespace vy::commands::fuzz {

// Reads the input front to back; past its end every byte is 0.
class ByteSource {
 public:
  ByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool done() const { return pos_ >= size_; }
  std::string bytes(std::size_t n) {
    std::string out;
    while (n-- > 0 && !done()) out += static_cast<char>(next());
    return out;
  }
  std::string rest() { return bytes(size_ - pos_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// The keys the commands read, and one they never do.
inline constexpr std::array<const char*, 10> kKeys = {"enabled", "path",   "paths", "target", "title",
                                                      "body",    "layout", "name",  "base64", "extra"};

inline shell::Json random_value(ByteSource& in, int depth = 0) {
  using shell::Json;
  switch (in.next() % (depth > 3 ? 6 : 8)) {
    case 0:
      return nullptr;
    case 1:
      return (in.next() & 1) != 0;
    case 2:
      return static_cast<std::int64_t>(static_cast<std::int8_t>(in.next())) * 1000003;
    case 3:
      return in.next() / 7.0;
    case 4:
    case 5:
      return in.bytes(in.next() % 24);  // may hold bytes that are not UTF-8
    case 6: {
      Json a = Json::array();
      for (int n = in.next() % 5; n > 0; --n) a.push_back(random_value(in, depth + 1));
      return a;
    }
    default: {
      Json o = Json::object();
      for (int n = in.next() % 4; n > 0; --n) o[kKeys[in.next() % kKeys.size()]] = random_value(in, depth + 1);
      return o;
    }
  }
}

class Harness {
 public:
  // How the answers fell out, to tell whether the inputs reach the bodies at all.
  struct Tally {
    int unknown = 0, values = 0, argument_errors = 0, other_errors = 0;
  };
  Tally tally;

  Harness() {
    namespace fs = std::filesystem;
    for (auto* rig : {&managed_, &unmanaged_}) {
      auto tree = rig->dir.path() / "tree";
      fs::create_directories(tree / "empty");
      fs::create_directories(tree / "docs" / "nested");
      std::ofstream(tree / "docs" / "a.txt") << "alpha";
      std::ofstream(tree / "docs" / "nested" / "b.md") << "# b";
      std::ofstream(tree / "big.bin").close();
      fs::resize_file(tree / "big.bin", 10'485'761);
      // Were a link ever followed, the walk would leave the sandbox for the whole file system.
      std::error_code ec;
      fs::create_directory_symlink("/", tree / "root-link", ec);
    }
  }

  // Runs one input; answers what went wrong, or nothing.
  std::optional<std::string> run(const std::uint8_t* data, std::size_t size) {
    ByteSource in(data, size);
    std::uint8_t flags = in.next();
    auto& rig = (flags & 1) ? unmanaged_ : managed_;
    reset(rig);
    const char* windows[] = {"main", "bubble", "elsewhere"};
    std::string window = windows[(flags >> 1) % 3];
    if (flags & 8) rig.app.dialog_answer = (rig.dir.path() / "tree" / "saved.bin").string();
    rig.app.clipboard = {(rig.dir.path() / "tree" / "docs").string()};

    std::string name = pick_name(in);
    shell::Json args;
    if (flags & 16) {
      args = shell::Json::parse(in.rest(), nullptr, /*allow_exceptions=*/false);
      if (args.is_discarded()) args = shell::Json::object();
    } else {
      args = shell::Json::object();
      for (int n = in.next() % 5; n > 0; --n) args[kKeys[in.next() % kKeys.size()]] = random_value(in);
    }
    keep_in_sandbox(rig, args);

    auto answer = rig.app.call(window, name, args);
    count(name, answer);
    return check(name, answer);
  }

 private:
  static void reset(test_support::CommandRig& rig) {
    rig.recorded->calls.clear();
    rig.app.emitted.clear();
    rig.app.notifications.clear();
    rig.app.save_dialog_names.clear();
    rig.app.dialog_answer.reset();
  }

  static std::string pick_name(ByteSource& in) {
    std::uint8_t how = in.next();
    std::string name(kCommands[in.next() % kCommands.size()].name);
    if (how < 160) return name;
    if (how < 220) {
      std::uint8_t pos = in.next(), byte = in.next();
      switch (how % 4) {
        case 0:
          name[pos % name.size()] ^= 0x20;
          break;  // one letter's case
        case 1:
          name += static_cast<char>(byte);
          break;
        case 2:
          name.pop_back();
          break;
        default:
          name.insert(name.begin() + pos % (name.size() + 1), static_cast<char>(byte));
          break;
      }
      return name;
    }
    return in.bytes(in.next() % 40);
  }

  // Pasted paths become paths below the sandbox's tree, without any ".." part.
  static void keep_in_sandbox(test_support::CommandRig& rig, shell::Json& args) {
    if (!args.is_object()) return;
    auto it = args.find("paths");
    if (it == args.end() || !it->is_array()) return;
    for (auto& p : *it) {
      if (!p.is_string()) continue;
      std::string rel;
      std::string text = p.get<std::string>();
      std::size_t i = 0;
      while (i <= text.size()) {
        std::size_t j = text.find('/', i);
        if (j == std::string::npos) j = text.size();
        std::string part = text.substr(i, j - i);
        if (!part.empty() && part != "..") rel += "/" + part;
        i = j + 1;
      }
      p = (rig.dir.path() / "tree").string() + rel;
    }
  }

  void count(const std::string& name, const std::optional<Result<shell::Json>>& answer) {
    if (!find_command(name))
      ++tally.unknown;
    else if (answer && answer->ok())
      ++tally.values;
    else if (answer && (answer->error().starts_with("invalid args") || answer->error().starts_with("state not")))
      ++tally.argument_errors;
    else
      ++tally.other_errors;
  }

  static std::optional<std::string> check(const std::string& name, const std::optional<Result<shell::Json>>& answer) {
    if (!answer) return "no answer for " + name;
    // The shell's own commands never reach the table; the shell answers them.
    if (name.starts_with(shell::kBuiltinPrefix)) return std::nullopt;
    const bool known = find_command(name).has_value();
    if (!known) {
      if (answer->ok() || answer->error() != not_found_text(name)) return "an unknown name was handled: " + name;
      return std::nullopt;
    }
    if (!answer->ok()) {
      const auto& e = answer->error();
      if (e == not_found_text(name)) return "a known name was not found: " + name;
      if (e.starts_with("invalid args `")) {
        auto reason_at = e.find("` for command `" + name + "`: ");
        if (reason_at == std::string::npos) return "malformed argument error: " + e;
        auto reason = e.substr(e.find("`: ", reason_at) + 3);
        if (!reason.starts_with("command " + name + " missing required key ") && !reason.starts_with("invalid type: "))
          return "malformed argument reason: " + e;
      }
      return std::nullopt;
    }
    // Every answer can be sent to a page.
    try {
      (void)answer->value().dump(-1, ' ', false, shell::Json::error_handler_t::replace);
    } catch (const std::exception& e) {
      return std::string("answer cannot be written: ") + e.what();
    }
    return std::nullopt;
  }

  test_support::CommandRig managed_{true};
  test_support::CommandRig unmanaged_{false};
};

}  // namespace vy::commands::fuzz
