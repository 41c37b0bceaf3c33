// Command-line switches for the web engine, as the windows' settings carry them. The embedded engine here
// takes no switch list: the shell applies the switches it has a counterpart for and ignores the rest, which
// the application logs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vy::shell {

struct BrowserSwitches {
  bool autoplay_without_gesture = false;  // --autoplay-policy=no-user-gesture-required
  std::vector<std::string> ignored;       // every other switch, in order
};

inline BrowserSwitches parse_browser_args(std::string_view args) {
  BrowserSwitches out;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t i = 0;
  while (i < args.size()) {
    while (i < args.size() && blank(args[i])) ++i;
    size_t start = i;
    while (i < args.size() && !blank(args[i])) ++i;
    if (start == i) break;
    std::string_view token = args.substr(start, i - start);
    if (token == "--autoplay-policy=no-user-gesture-required")
      out.autoplay_without_gesture = true;
    else
      out.ignored.emplace_back(token);
  }
  return out;
}

}  // namespace vy::shell
